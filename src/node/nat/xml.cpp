#include "node/nat/xml.h"

#include <miniupnpc/upnpreplyparse.h>

#include "base/defer.h"
#include "base/text.h"

namespace cv::nat {

std::string EscapeXML(std::string_view text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

std::map<std::string, std::string> LeafElements(const std::string& xml) {
  NameValueParserData parsed = {};
  ParseNameValue(xml.data(), xml.size(), &parsed);
  const Defer release([&] { ClearNameValueList(&parsed); });

  std::map<std::string, std::string> elements;
  for (const NameValue* next = parsed.l_head; next != nullptr; next = next->l_next) {
    elements.emplace(next->name, next->value);
  }
  return elements;
}

}  // namespace cv::nat

#pragma once

#include <map>
#include <string>
#include <string_view>

// As much of XML as UPnP needs.
namespace cv::nat {

/// The text as the content of an element.
std::string EscapeXML(std::string_view text);

/// The texts of the elements that hold no others, by name and cut to 127 bytes. Of two with one
/// name the last counts. `xml` may be any part of a document.
std::map<std::string, std::string> LeafElements(const std::string& xml);

}  // namespace cv::nat

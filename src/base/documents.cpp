#include "base/documents.h"

namespace cv::internal {

Status LoadDocument(const Path& path, std::string_view format, const DocumentDecoder& decode) {
  if (path.empty()) {
    return Errorf("no path specified");
  }
  std::string text = CV_TRY(ReadDecompressed(path), "failed to open file {}", Quote(path.native()));

  Status status = decode(std::move(text));
  if (!status && status.error() != json::ErrTrailingData) {
    status = Errorf("failed to decode {}: {}", format, status.error());
  }
  CV_TRY(status, "failed to decode file {}", Quote(path.native()));
  return {};
}

Status WriteDocument(const OutputTarget& target, std::string_view format,
                     const DocumentEncoder& encode) {
  const std::unique_ptr<Output> output = CV_TRY(target());
  if (!output) {
    return {};
  }

  const std::string context = fmt::format("failed to encode: failed to encode {}", format);
  const std::string text = CV_TRY(encode().map_error(Wrap(context)));
  CV_TRY(output->Write(AsBytes(text)).map_error(Wrap(context)));
  CV_TRY(output->Write(AsBytes("\n")), "failed to append new-line");
  return output->Close().map_error(Wrap("failed to finish write"));
}

}  // namespace cv::internal

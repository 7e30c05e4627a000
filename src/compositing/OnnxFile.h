#pragma once

#include <QString>

#include <opencv2/dnn.hpp>

#include <expected>

// Reading a converted network, for this folder's sources only.
namespace OnnxFile {

/// The network in `path`; a readable reason naming `what` ("the
/// segmentation model") when the file is missing or cannot be read.
std::expected<cv::dnn::Net, QString> read(const QString& path, const QString& what);

} // namespace OnnxFile

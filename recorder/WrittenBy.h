#pragma once
// The name and version this program writes into the files that describe a
// recording (SigMF metadata, a raw copy's sidecar): "lyr71 1.0.0". Both come from
// the build's project name and version.

#include <QString>

namespace lyr::recorder {

QString WrittenBy();

}  // namespace lyr::recorder

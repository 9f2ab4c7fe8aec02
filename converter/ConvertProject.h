// A saved project turned into a video without a window (bench, command line), and a project of
// photos written for such runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/FramePipeline.h"
#include "converter/vx_AviConverter.h"

namespace lumetra {

class TTransitionList;

struct TConvertReport {
  TPipelineResult Result = TPipelineResult::prDone;
  std::string Error;  // the project could not be loaded, or the encoder's text
  TConvertTimes Times;
  std::int64_t TotalVideoFrames = 0;
  std::vector<std::string> Substitutions;  // encoders replaced ("libfaac -> aac")
};

// Loads projectFile and writes it to outputFile with preset presetIndex of output type kind,
// with the program's transition table. Slides are drawn by the slide drawing of the core.
TConvertReport ConvertProjectFile(const std::string& projectFile, int kind, int presetIndex,
                                  const std::string& outputFile, TTransitionList& transitions,
                                  const std::atomic<bool>* stop = nullptr);

// A project with one photo per slide (fitted, not stretched), each held holdMs and followed by
// transition effect of transitionMs, with one music track; false when it cannot be saved.
bool WritePhotoProject(const std::string& projectFile, const std::vector<std::string>& photos,
                       const std::string& music, std::int64_t musicMs, int holdMs, int transitionMs,
                       int effect, int screenProportion);

}  // namespace lumetra

// What a conversion tells those who show it as it goes: its progress, how
// long it took, the files and picture memory chosen, the bitmap it reads and
// the pictures it draws. Every notice does nothing unless overridden, so a
// host with nothing to show passes none (NoObserver).
#pragma once

#include <string>
#include <string_view>

#include "core/model/surface.h"

namespace pixloom {

class ConversionObserver {
 public:
  virtual ~ConversionObserver() = default;

  // The bitmap conversion's progress in percent, at each change.
  virtual void OnProgress(int /*percent*/) {}
  // How long the bitmap conversion took: seconds in the locale's format.
  virtual void OnElapsed(std::string_view /*seconds*/) {}
  // The bitmap to convert and the picture file it becomes; empty when the
  // conversion is reset.
  virtual void OnInputBitmap(std::string_view /*path*/) {}
  virtual void OnOutputPictureFile(std::string_view /*path*/) {}
  // The picture memory the picture file is for; 1 again on a reset.
  virtual void OnPictureMemory(int /*number*/) {}
  // The bitmap file just loaded, to be shown. False when it cannot be shown:
  // the bitmap is still converted, and OnBitmapCleared follows.
  virtual bool OnBitmapLoaded(const std::string& /*path*/) { return true; }
  // No bitmap to show any more.
  virtual void OnBitmapCleared() {}

  // A picture conversion begins, and ends, on every way out of it.
  virtual void OnPictureConversionStarted() {}
  virtual void OnPictureConversionEnded() {}
  // True when the pictures drawn are shown. Without, the drawing is spared:
  // the bitmaps are written straight from the pictures.
  virtual bool WantsPictures() { return false; }
  // A backup's picture just drawn, to be shown at once while the conversion
  // goes on; told only when the options ask for progress.
  virtual void OnPictureDrawn(const RgbSurface& /*surface*/) {}
};

// The observer that shows nothing.
inline ConversionObserver& NoObserver() {
  static ConversionObserver none;
  return none;
}

}  // namespace pixloom

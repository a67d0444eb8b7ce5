// The pages' controls that show a run's progress and results (BitmapPageView,
// PicturePageView). The window implements them with widgets; pixloom-cli has
// no page views, the tests a scripted fake. A run never touches a widget.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/surface.h"

namespace pixloom {

// The bitmap page's controls as the runs show on them.
class BitmapPageView {
 public:
  virtual ~BitmapPageView() = default;

  // The progress bar, in percent; repaints at once.
  virtual void SetProgress(int percent) = 0;
  // The "Executed in" label.
  virtual void ShowElapsed(std::string_view seconds) = 0;
  // The input bitmap box and the output picture box.
  virtual void ShowInputBitmapPath(std::string_view path) = 0;
  virtual void ShowOutputPicturePath(std::string_view path) = 0;
  // The picture memory box.
  virtual void ShowPictureMemory(int number) = 0;
  // Shows a bitmap file in the preview; false when it cannot be shown.
  virtual bool ShowBitmapPreview(const std::string& path) = 0;
  virtual void ClearBitmapPreview() = 0;
  // The bitmap open dialog, as it was last left; nullopt when cancelled.
  virtual std::optional<std::string> RequestBitmapFile() = 0;
};

// The picture page's controls as the runs show on them.
class PicturePageView {
 public:
  virtual ~PicturePageView() = default;

  virtual void SetCatButtonEnabled(bool enabled) = 0;
  // True when the host shows a picture view. A host without one is spared
  // the drawing: its bitmaps are written straight from the pictures.
  virtual bool HasPictureView() = 0;
  // Paints the picture view from `surface` now, while the run goes on.
  virtual void RepaintPictureView(const RgbSurface& surface) = 0;
};

// The page views of a host that has no pages (pixloom-cli, the fuzz
// targets): it shows nothing, has no picture view, and has no open dialog to
// offer, so a bitmap file request is cancelled.
class NoPageViews : public BitmapPageView, public PicturePageView {
 public:
  void SetProgress(int) final {}
  void ShowElapsed(std::string_view) final {}
  void ShowInputBitmapPath(std::string_view) final {}
  void ShowOutputPicturePath(std::string_view) final {}
  void ShowPictureMemory(int) final {}
  bool ShowBitmapPreview(const std::string&) final { return true; }
  void ClearBitmapPreview() final {}
  std::optional<std::string> RequestBitmapFile() final { return std::nullopt; }
  void SetCatButtonEnabled(bool) final {}
  bool HasPictureView() final { return false; }
  void RepaintPictureView(const RgbSurface&) final {}
};

}  // namespace pixloom

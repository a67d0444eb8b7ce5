// What every run works through: the host's toolkit services, its page views
// and the files.
#pragma once

#include <concepts>

#include "core/files/files.h"
#include "core/runs/services.h"

namespace pixloom {

struct RunContext {
  RunContext(ToolkitServices& services, FileSystem& files, BitmapPageView& bitmap_page,
             PicturePageView& picture_page)
      : services(services), files(files), bitmap_page(bitmap_page), picture_page(picture_page) {}
  // A host that is its own page views, as the window and the tests' fake are.
  template <typename Host>
  requires std::derived_from<Host, ToolkitServices> && std::derived_from<Host, BitmapPageView> &&
      std::derived_from<Host, PicturePageView>
      RunContext(Host& host, FileSystem& files) : RunContext(host, files, host, host) {}

  ToolkitServices& services;
  FileSystem& files;
  BitmapPageView& bitmap_page;
  PicturePageView& picture_page;
};

}  // namespace pixloom

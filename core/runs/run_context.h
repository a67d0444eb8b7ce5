// What every run works through: the host's prompts and clock, its page views
// and the files.
#pragma once

#include <concepts>

#include "core/files/files.h"
#include "core/runs/host_prompts.h"
#include "core/runs/services.h"
#include "core/system/local_time.h"

namespace pixloom {

struct RunContext {
  RunContext(HostPrompts& prompts, LocalClock& clock, FileSystem& files,
             BitmapPageView& bitmap_page, PicturePageView& picture_page)
      : prompts(prompts),
        clock(clock),
        files(files),
        bitmap_page(bitmap_page),
        picture_page(picture_page) {}
  // A host that is its own page views, as the window and the tests' fake are.
  template <typename Host>
  requires std::derived_from<Host, HostPrompts> && std::derived_from<Host, LocalClock> &&
      std::derived_from<Host, BitmapPageView> && std::derived_from<Host, PicturePageView>
      RunContext(Host& host, FileSystem& files) : RunContext(host, host, files, host, host) {}

  HostPrompts& prompts;
  LocalClock& clock;
  FileSystem& files;
  BitmapPageView& bitmap_page;
  PicturePageView& picture_page;
};

}  // namespace pixloom

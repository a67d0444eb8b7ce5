// What every run works through: the host's prompts and clock, the files, and
// the observer of its conversion.
#pragma once

#include <concepts>

#include "core/files/files.h"
#include "core/runs/conversion_observer.h"
#include "core/runs/host_prompts.h"
#include "core/system/local_time.h"

namespace pixloom {

// A host that is its own prompts and clock.
template <typename Host>
concept PromptsAndClock =
    std::derived_from<Host, HostPrompts> && std::derived_from<Host, LocalClock>;

struct RunContext {
  RunContext(HostPrompts& prompts, LocalClock& clock, FileSystem& files,
             ConversionObserver& observer = NoObserver())
      : prompts(prompts), clock(clock), files(files), observer(observer) {}
  // The host is its own observer when it is one, as the window and the
  // tests' fake are; otherwise nothing observes the run.
  template <PromptsAndClock Host>
  RunContext(Host& host, FileSystem& files) : RunContext(host, host, files, ObserverOf(host)) {}

  HostPrompts& prompts;
  LocalClock& clock;
  FileSystem& files;
  ConversionObserver& observer;

 private:
  template <typename Host>
  static ConversionObserver& ObserverOf(Host& host) {
    if constexpr (std::derived_from<Host, ConversionObserver>)
      return host;
    else
      return NoObserver();
  }
};

}  // namespace pixloom

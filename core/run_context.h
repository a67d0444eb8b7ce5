// What every run works through: the host's toolkit services and the files.
#pragma once

#include "core/files.h"
#include "core/services.h"

namespace pixloom {

struct RunContext {
  ToolkitServices& services;
  FileSystem& files;
};

}  // namespace pixloom

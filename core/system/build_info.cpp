/*
 * Returns three texts taken from macros, so changing one needs a recompile here.
 */
#include "core/system/build_info.h"

namespace pixloom {

std::string_view FeedbackAddress() { return PIXLOOM_FEEDBACK_ADDRESS; }
std::string_view DefaultCreator() { return PIXLOOM_DEFAULT_CREATOR; }
std::string_view VersionString() { return PIXLOOM_VERSION; }

}  // namespace pixloom

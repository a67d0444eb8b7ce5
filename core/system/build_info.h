// Settings fixed when the program is built.
#pragma once

#include <string_view>

namespace pixloom {

std::string_view FeedbackAddress();  // ends line 285 of every picture file
std::string_view DefaultCreator();   // "Creator: unknown." unless the build says otherwise
std::string_view VersionString();    // "2.6.0"

}  // namespace pixloom

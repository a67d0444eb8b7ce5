// Windows: the system itself opens "mailto:" links, with the user's mail
// program or by asking for one.
#include "ui/mail_program.h"

namespace pixloom {

bool HasMailProgram() { return true; }

}  // namespace pixloom

#pragma once
// The command line that starts the address list: the program, one blank and
// the start parameters as one argument. Quotes in the parameters are escaped
// and a program path with blanks is quoted, so that whatever a client puts
// into its properties arrives as that one argument and nothing else.

#include "text/text.h"

namespace adr {

// raw wrapped in double quotes with the escapes of the Windows argument rules;
// a text without quotes and without a trailing backslash just gets the quotes.
Text quoteArgument(TextView raw);

// program (quoted when it holds a blank) + " " + quoteArgument(parameters).
Text startCommandLine(TextView program, TextView parameters);

}  // namespace adr

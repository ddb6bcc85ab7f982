// libjpeg and libpng end a fatal error by a longjmp back to the last setjmp.  A jump skips every
// destructor between the two and may clobber the landing frame's locals, so the setjmp lives here,
// in a frame of its own that holds nothing but the step; the caller handles the failure after the
// jump, where its strings and other objects are safe.
#pragma once

#include <csetjmp>

// Runs `step`, whose library calls may jump back to `jump`: false when one did.  GCC never inlines
// a function that calls setjmp, so the step's caller keeps its own frame.
template <class Step>
bool survives_fatal_jump(std::jmp_buf &jump, const Step &step)
{
    if (setjmp(jump))
        return false;
    step();
    return true;
}

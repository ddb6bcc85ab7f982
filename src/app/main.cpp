/*
 * Hands the arguments to start_up and returns its status.
 */
#include "app/start_up.h"

int main(int argc, char **argv)
{
    return start_up(argc, argv);
}

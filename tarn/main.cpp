/*
 * Program entry point that hands the command line to tarn::run and returns its result as the exit
 * status.
 */
#include "app.h"

int main(int argc, char *argv[])
{
    return tarn::run(argc, argv);
}

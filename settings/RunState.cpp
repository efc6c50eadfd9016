/*
 * Gives the shared run state its single definition and starting values.
 */
#include "settings/RunState.h"

TSaverMode SaverMode = smRun;
bool TestRun = false;

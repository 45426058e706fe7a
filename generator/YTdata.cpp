/*
 * Makes Tdata another name for the TData pointer itself, not a copy.
 */
#include "YTdata.h"

TTData *&Tdata = TData;

#pragma once
// The generator's data module: the same module the client uses, opening the
// same database from the installation settings. The generator only reads.
#include "shared/DataModule.h"

using TTdata = TTData;
extern TTData *&Tdata; // the same object as TData

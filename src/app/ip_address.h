#pragma once
// The address record and its reader belong to the network services; the settings use them too.
#include "netsvc/ip_address.h"

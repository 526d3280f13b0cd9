/*
 * Sets every byte of a new time map to 0xFF.
 */
#include <cstring>

#include "components/compatibility_layer/tollen/catalogue.h"

cDcTimeMap::cDcTimeMap() { std::memset(m_map, 0xFF, sizeof m_map); }

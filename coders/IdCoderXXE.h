// XXE: the UUE line format over an alphabet of letters, digits, "+" and "-" that survives gateways
// which mangle punctuation.
#pragma once

#include "coders/IdCoderUUE.h"

class TIdDecoderXXE : public TIdDecoderUUEBase
{
public:
    TIdDecoderXXE();
};

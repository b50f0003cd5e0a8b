#include "platform/CRandom.h"

CRandom::~CRandom() = default;

CRandom& CRandom::instance()
{
    static CRandom generator;
    return generator;
}

int CRandom::next()
{
    state = state * 214013u + 2531011u;
    return int((state >> 16) & 32767u);
}

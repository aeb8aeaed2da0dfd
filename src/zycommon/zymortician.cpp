// Deferred deletion of dead objects at a fixed point of the main loop.
#include "zymortician.h"

bool ZyMortician::sDestroyImmediate = false;

std::list<ZyMortician*>& ZyMortician::sGraveyard()
{
    static std::list<ZyMortician*>* graveyard = new std::list<ZyMortician*>();
    return *graveyard;
}

ZyMortician::~ZyMortician()
{
    // An object deleted directly while it waits must not be deleted again later.
    sGraveyard().remove(this);
}

void ZyMortician::die()
{
    if (sDestroyImmediate)
    {
        mIsDead = true;
        delete this;
        return;
    }
    if (mIsDead)
        return;
    mIsDead = true;
    sGraveyard().push_back(this);
}

void ZyMortician::updateClass()
{
    std::list<ZyMortician*>& graveyard = sGraveyard();
    while (!graveyard.empty())
    {
        // The destructor takes the entry out of the list.
        delete graveyard.front();
    }
}

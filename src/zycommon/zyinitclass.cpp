// Firing the class initialiser and destroyer registries.
#include "zyinitclass.h"

#include "zyerror.h"

void ZyCallbackRegistry::fireCallbacks() const
{
    for (const auto& [name, callback] : mCallbacks)
    {
        ZY_INFOS("ZyInitDestroyClass") << "calling " << name << "()" << ZY_ENDL;
        callback();
    }
}

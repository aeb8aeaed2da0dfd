// Differences of identifier lists.
#include "zycommonutils.h"

#include <algorithm>

void ZyCommonUtils::computeDifference(const std::vector<ZyUUID>& newList, const std::vector<ZyUUID>& currentList,
                                      std::vector<ZyUUID>& added, std::vector<ZyUUID>& removed)
{
    std::vector<ZyUUID> newSorted(newList), currentSorted(currentList);
    std::sort(newSorted.begin(), newSorted.end());
    std::sort(currentSorted.begin(), currentSorted.end());

    const std::size_t longest = std::max(newSorted.size(), currentSorted.size());
    removed.resize(longest);
    added.resize(longest);
    removed.erase(std::set_difference(currentSorted.begin(), currentSorted.end(), newSorted.begin(), newSorted.end(),
                                      removed.begin()),
                  removed.end());
    added.erase(std::set_difference(newSorted.begin(), newSorted.end(), currentSorted.begin(), currentSorted.end(),
                                    added.begin()),
                added.end());
}

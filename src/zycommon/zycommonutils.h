// Small helpers over lists of identifiers.
#pragma once

#include "zyuuid.h"

#include <vector>

namespace ZyCommonUtils
{
/// `added` receives the ids of `newList` missing from `currentList`, `removed` those of
/// `currentList` missing from `newList`; both sorted, duplicates counted (m against n copies
/// give max(m - n, 0)).
void computeDifference(const std::vector<ZyUUID>& newList, const std::vector<ZyUUID>& currentList,
                       std::vector<ZyUUID>& added, std::vector<ZyUUID>& removed);
} // namespace ZyCommonUtils

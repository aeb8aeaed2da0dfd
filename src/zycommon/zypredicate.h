// Predicate arithmetic over up to five boolean predicates: a value records which combinations of
// truth values are still possible, a rule which combinations it admits.
#pragma once

#include <cstdint>

namespace ZyPredicate
{
/// The combinations in which predicate e holds: bit i of the mask is set when bit e of i is set.
inline constexpr std::uint32_t cPredicateFlagsFromEnum[5] = {0xAAAAAAAA, 0xCCCCCCCC, 0xF0F0F0F0,
                                                              0xFF00FF00, 0xFFFF0000};

/// Sets predicate `e` to `value` in the combination set `bits`.
[[nodiscard]] constexpr std::uint32_t setPredicate(std::uint32_t bits, int e, bool value)
{
    const std::uint32_t mask = cPredicateFlagsFromEnum[e];
    const unsigned shift = 1u << e;
    if (value)
        return (bits & mask) | ((bits & ~mask) << shift);
    return (bits & ~mask) | ((bits & mask) >> shift);
}

/// What is known of the predicates of one object; everything is possible until set.
template <typename ENUM> class Value
{
public:
    constexpr Value() = default;
    constexpr Value(ENUM e, bool value = true) { set(e, value); }

    constexpr void set(ENUM e, bool value = true) { mPredicateCombinationFlags = setPredicate(mPredicateCombinationFlags, e, value); }

    constexpr std::uint32_t getFlags() const { return mPredicateCombinationFlags; }

private:
    std::uint32_t mPredicateCombinationFlags = 0xFFFFFFFF;
};

/// A set of admissible combinations; it admits a value when the two sets meet.
template <typename ENUM> class Rule
{
public:
    constexpr Rule() = default;
    /// The rule that `e` holds.
    constexpr explicit Rule(ENUM e) : mPredicateRequirements(cPredicateFlagsFromEnum[e]) {}
    constexpr static Rule fromFlags(std::uint32_t flags)
    {
        Rule rule;
        rule.mPredicateRequirements = flags;
        return rule;
    }

    [[nodiscard]] constexpr bool check(const Value<ENUM>& value) const
    {
        return (mPredicateRequirements & value.getFlags()) != 0;
    }

    /// Admits every combination it admitted with predicate `e` either way.
    constexpr Rule& makeIndifferent(ENUM e)
    {
        const std::uint32_t mask = cPredicateFlagsFromEnum[e];
        const unsigned shift = 1u << e;
        const std::uint32_t r = mPredicateRequirements;
        mPredicateRequirements = r | ((r & ~mask) << shift) | ((r & mask) >> shift);
        return *this;
    }

    constexpr Rule operator&&(const Rule& other) const { return fromFlags(mPredicateRequirements & other.mPredicateRequirements); }
    constexpr Rule operator||(const Rule& other) const { return fromFlags(mPredicateRequirements | other.mPredicateRequirements); }
    constexpr Rule operator!() const { return fromFlags(~mPredicateRequirements); }

    constexpr std::uint32_t getFlags() const { return mPredicateRequirements; }

private:
    std::uint32_t mPredicateRequirements = 0xFFFFFFFF;
};
} // namespace ZyPredicate

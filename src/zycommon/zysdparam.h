// Moving parameter blocks to and from structured data: map keys name parameters, arrays hold
// the elements of list parameters.
#pragma once

#include "zyinitparam.h"
#include "zysd.h"

#include <functional>
#include <string>

namespace ZyParamSDParserUtilities
{
typedef std::function<void(const ZySD&, ZyInitParam::name_stack_t&)> read_sd_cb_t;

/// Calls `cb` for every leaf below `sd`, depth first, with the path to it; an undefined leaf
/// arrives as the no-value marker.
void readSDValues(const read_sd_cb_t& cb, const ZySD& sd, ZyInitParam::name_stack_t& stack);
/// The node at the path, made where missing; a "" entry whose flag is set opens a new element.
ZySD& getSDWriteNode(ZySD& sd, ZyInitParam::name_stack_range_t& name_stack_range);
/// The undefined value whose address marks a leaf without a value.
const ZySD& noValueMarker();
} // namespace ZyParamSDParserUtilities

class ZyParamSDParser : public ZyInitParam::Parser
{
public:
    ZyParamSDParser();

    /// Offers every leaf of `sd` to `block`; refused leaves are reported unless silent.
    void readSD(const ZySD& sd, ZyInitParam::BaseBlock& block, bool silent = false);

    /// Writes `block` into `sd` (what it holds is kept); without a comparison block, a rule that
    /// decides on defaults compares with the block type's defaults.
    template <typename BLOCK>
    void writeSD(ZySD& sd, const BLOCK& block,
                 ZyInitParam::predicate_rule_t rules = ZyInitParam::default_parse_rules(),
                 const ZyInitParam::BaseBlock* diff_block = nullptr)
    {
        const std::uint32_t has_default = rules.getFlags() & 0xFF00FF00u;
        if (!diff_block && (has_default == 0 || has_default == 0xFF00FF00u))
            diff_block = &ZyInitParam::defaultValue<BLOCK>();
        writeSDImpl(sd, block, rules, diff_block);
    }

    void writeSDImpl(ZySD& sd, const ZyInitParam::BaseBlock& block, ZyInitParam::predicate_rule_t rules,
                     const ZyInitParam::BaseBlock* diff_block);

    std::string getCurrentElementName() override;
    std::string getCurrentFileName() override { return {}; }

private:
    void submit(ZyInitParam::BaseBlock& block, const ZySD& sd, ZyInitParam::name_stack_t& name_stack);

    template <typename T> static bool readValue(Parser& parser, void* value);
    template <typename T> static bool writeValue(Parser& parser, const void* value, ZyInitParam::name_stack_t& stack);
    static bool readFlag(Parser& parser, void* value);
    static bool writeFlag(Parser& parser, const void* value, ZyInitParam::name_stack_t& stack);
    static bool readU32(Parser& parser, void* value);
    static bool writeU32(Parser& parser, const void* value, ZyInitParam::name_stack_t& stack);
    static bool readF32(Parser& parser, void* value);
    ZySD* writeNode(ZyInitParam::name_stack_t& stack);

    ZyInitParam::name_stack_t mNameStack;
    const ZySD* mCurReadSD = nullptr;
    ZySD* mWriteRootSD = nullptr;
};

/// A parameter holding any structured-data value; values below its name are stored at their
/// path inside it.
template <>
class ZyInitParam::ParamValue<ZySD, ZyInitParam::NOT_BLOCK> : public ZyInitParam::BaseBlock
{
public:
    typedef ZySD value_t;

    ParamValue() = default;
    ParamValue(const ZySD& value) : mValue(value) {}

    void setValue(const ZySD& value) { mValue = value; }
    const ZySD& getValue() const { return mValue; }
    ZySD& getValue() { return mValue; }

    [[nodiscard]] bool deserializeBlock(Parser& parser, name_stack_range_t& name_stack_range, bool new_name);
    bool serializeBlock(Parser& parser, name_stack_t& name_stack, predicate_rule_t rule,
                        const BaseBlock* diff_block = nullptr) const;
    /// The whole value moves: a source that wins replaces the destination's value.
    bool mergeBlockParam(bool source_provided, bool dst_provided, BlockDescriptor& block_data,
                         const ParamValue& source, bool overwrite);

private:
    ZySD mValue;
};

/// A block type that can be built from, and turned into, a structured-data value.
template <typename T> class ZySDParamAdapter : public T
{
public:
    ZySDParamAdapter() = default;
    ZySDParamAdapter(const ZySD& sd)
    {
        ZyParamSDParser parser;
        // Keys no parameter knows are dropped quietly: callers hand over whole payloads.
        parser.readSD(sd, *this, true);
    }

    operator ZySD() const
    {
        ZyParamSDParser parser;
        ZySD sd;
        parser.writeSD(sd, static_cast<const T&>(*this));
        return sd;
    }
};

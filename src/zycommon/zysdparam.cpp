// The structured-data parser of parameter blocks.
#include "zysdparam.h"

#include "zyformat.h"

using ZyInitParam::name_stack_range_t;
using ZyInitParam::name_stack_t;

namespace
{
ZyInitParam::Parser::parser_read_func_map_t sReadFuncs;
ZyInitParam::Parser::parser_write_func_map_t sWriteFuncs;
ZyInitParam::Parser::parser_inspect_func_map_t sInspectFuncs;

template <typename T> T convert(const ZySD& sd);
template <> ZySD::Integer convert(const ZySD& sd) { return sd.asInteger(); }
template <> ZySD::Real convert(const ZySD& sd) { return sd.asReal(); }
template <> bool convert(const ZySD& sd) { return sd.asBoolean(); }
template <> std::string convert(const ZySD& sd) { return sd.asString(); }
template <> ZyUUID convert(const ZySD& sd) { return sd.asUUID(); }
template <> ZyDate convert(const ZySD& sd) { return sd.asDate(); }
template <> ZyURI convert(const ZySD& sd) { return sd.asURI(); }
template <> ZySD convert(const ZySD& sd) { return sd; }
} // namespace

namespace ZyParamSDParserUtilities
{
const ZySD& noValueMarker()
{
    static const ZySD sNoValue;
    return sNoValue;
}

void readSDValues(const read_sd_cb_t& cb, const ZySD& sd, name_stack_t& stack)
{
    if (sd.isMap())
    {
        for (auto it = sd.beginMap(); it != sd.endMap(); ++it)
        {
            stack.emplace_back(it->first, true);
            readSDValues(cb, it->second, stack);
            stack.pop_back();
        }
    }
    else if (sd.isArray())
    {
        for (auto it = sd.beginArray(); it != sd.endArray(); ++it)
        {
            stack.emplace_back(std::string(), true);
            readSDValues(cb, *it, stack);
            stack.pop_back();
        }
    }
    else if (sd.isUndefined())
    {
        cb(noValueMarker(), stack);
    }
    else
    {
        cb(sd, stack);
    }
}

ZySD& getSDWriteNode(ZySD& sd, name_stack_range_t& name_stack_range)
{
    ZySD* node = &sd;
    for (auto it = name_stack_range.first; it != name_stack_range.second; ++it)
    {
        if (!it->first.empty())
        {
            node = &(*node)[it->first];
        }
        else
        {
            if (node->isUndefined())
                *node = ZySD::emptyArray();
            if (it->second || node->size() == 0)
                node = &node->append(ZySD());
            else
                node = &(*node)[node->size() - 1];
        }
        it->second = false;
    }
    return *node;
}
} // namespace ZyParamSDParserUtilities

//
// ZyParamSDParser
//

ZyParamSDParser::ZyParamSDParser() : Parser(sReadFuncs, sWriteFuncs, sInspectFuncs)
{
    if (!isReadRegistryEmpty())
        return;
    registerParserFuncs<ZyInitParam::Flag>(&readFlag, &writeFlag);
    registerParserFuncs<ZySD::Integer>(&readValue<ZySD::Integer>, &writeValue<ZySD::Integer>);
    registerParserFuncs<std::uint32_t>(&readU32, &writeU32);
    registerParserFuncs<float>(&readF32, &writeValue<float>);
    registerParserFuncs<ZySD::Real>(&readValue<ZySD::Real>, &writeValue<ZySD::Real>);
    registerParserFuncs<bool>(&readValue<bool>, &writeValue<bool>);
    registerParserFuncs<std::string>(&readValue<std::string>, &writeValue<std::string>);
    registerParserFuncs<ZyUUID>(&readValue<ZyUUID>, &writeValue<ZyUUID>);
    registerParserFuncs<ZyDate>(&readValue<ZyDate>, &writeValue<ZyDate>);
    registerParserFuncs<ZyURI>(&readValue<ZyURI>, &writeValue<ZyURI>);
    registerParserFuncs<ZySD>(&readValue<ZySD>, &writeValue<ZySD>);
}

void ZyParamSDParser::readSD(const ZySD& sd, ZyInitParam::BaseBlock& block, bool silent)
{
    mNameStack.clear();
    mCurReadSD = nullptr;
    setParseSilently(silent);
    ZyParamSDParserUtilities::readSDValues(
        [this, &block](const ZySD& leaf, name_stack_t& stack) { submit(block, leaf, stack); }, sd, mNameStack);
    mCurReadSD = nullptr;
}

void ZyParamSDParser::submit(ZyInitParam::BaseBlock& block, const ZySD& sd, name_stack_t& name_stack)
{
    mCurReadSD = &sd;
    (void)block.submitValue(name_stack, *this, false);
}

void ZyParamSDParser::writeSDImpl(ZySD& sd, const ZyInitParam::BaseBlock& block, ZyInitParam::predicate_rule_t rules,
                                  const ZyInitParam::BaseBlock* diff_block)
{
    mNameStack.clear();
    mWriteRootSD = &sd;
    name_stack_t name_stack;
    block.serializeBlock(*this, name_stack, rules, diff_block);
    mWriteRootSD = nullptr;
}

std::string ZyParamSDParser::getCurrentElementName()
{
    std::string full_name = "sd";
    for (const auto& entry : mNameStack)
        full_name += zyformat("[%s]", entry.first.c_str());
    return full_name;
}

ZySD* ZyParamSDParser::writeNode(name_stack_t& stack)
{
    if (!mWriteRootSD)
        return nullptr;
    name_stack_range_t range(stack.begin(), stack.end());
    return &ZyParamSDParserUtilities::getSDWriteNode(*mWriteRootSD, range);
}

template <typename T> bool ZyParamSDParser::readValue(Parser& parser, void* value)
{
    const ZySD* current = static_cast<ZyParamSDParser&>(parser).mCurReadSD;
    if (!current)
        return false;
    *static_cast<T*>(value) = convert<T>(*current);
    return true;
}

template <typename T>
bool ZyParamSDParser::writeValue(Parser& parser, const void* value, name_stack_t& stack)
{
    ZySD* node = static_cast<ZyParamSDParser&>(parser).writeNode(stack);
    if (!node)
        return false;
    if constexpr (std::is_same_v<T, float>)
        *node = static_cast<ZySD::Real>(*static_cast<const float*>(value));
    else
        *node = *static_cast<const T*>(value);
    return true;
}

bool ZyParamSDParser::readFlag(Parser& parser, void*)
{
    return static_cast<ZyParamSDParser&>(parser).mCurReadSD == &ZyParamSDParserUtilities::noValueMarker();
}

bool ZyParamSDParser::writeFlag(Parser& parser, const void*, name_stack_t& stack)
{
    return static_cast<ZyParamSDParser&>(parser).writeNode(stack) != nullptr;
}

bool ZyParamSDParser::readU32(Parser& parser, void* value)
{
    const ZySD* current = static_cast<ZyParamSDParser&>(parser).mCurReadSD;
    if (!current)
        return false;
    *static_cast<std::uint32_t*>(value) = static_cast<std::uint32_t>(current->asInteger());
    return true;
}

bool ZyParamSDParser::writeU32(Parser& parser, const void* value, name_stack_t& stack)
{
    ZySD* node = static_cast<ZyParamSDParser&>(parser).writeNode(stack);
    if (!node)
        return false;
    // The same 32 bits: values above 2147483647 appear negative.
    *node = static_cast<ZySD::Integer>(*static_cast<const std::uint32_t*>(value));
    return true;
}

bool ZyParamSDParser::readF32(Parser& parser, void* value)
{
    const ZySD* current = static_cast<ZyParamSDParser&>(parser).mCurReadSD;
    if (!current)
        return false;
    *static_cast<float*>(value) = static_cast<float>(current->asReal());
    return true;
}

//
// ZyInitParam::ParamValue<ZySD>
//

bool ZyInitParam::ParamValue<ZySD, ZyInitParam::NOT_BLOCK>::deserializeBlock(Parser& parser,
                                                                           name_stack_range_t& name_stack_range, bool)
{
    const bool names_left = name_stack_range.first != name_stack_range.second;
    if (!names_left)
    {
        ZySD value;
        if (parser.readTyped(value))
        {
            mValue = value;
            return true;
        }
    }
    ZySD& node = names_left ? ZyParamSDParserUtilities::getSDWriteNode(mValue, name_stack_range) : mValue;
    std::string text;
    if (!parser.readTyped(text))
        return false;
    node = text;
    return true;
}

bool ZyInitParam::ParamValue<ZySD, ZyInitParam::NOT_BLOCK>::serializeBlock(Parser& parser, name_stack_t& name_stack,
                                                                         predicate_rule_t, const BaseBlock*) const
{
    if (parser.writeTyped(mValue, name_stack))
        return true;
    ZyParamSDParserUtilities::readSDValues(
        [&parser](const ZySD& leaf, name_stack_t& stack) { (void)parser.writeTyped(leaf.asString(), stack); }, mValue,
        name_stack);
    return true;
}

bool ZyInitParam::ParamValue<ZySD, ZyInitParam::NOT_BLOCK>::mergeBlockParam(bool source_provided, bool dst_provided,
                                                                          BlockDescriptor&, const ParamValue& source,
                                                                          bool overwrite)
{
    if (!source_provided || (!overwrite && dst_provided))
        return false;
    mValue = source.mValue;
    return true;
}

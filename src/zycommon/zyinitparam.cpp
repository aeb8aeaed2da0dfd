// Parameter blocks: building block descriptors, reading, validating, merging and writing blocks.
#include "zyinitparam.h"

#include "zyerror.h"
#include "zyformat.h"

namespace ZyInitParam
{
predicate_rule_t default_parse_rules()
{
    return predicate_rule_t(SP_PROVIDED) && !predicate_rule_t(SP_EMPTY);
}

//
// Param
//

Param::Param(BaseBlock* enclosing_block) : mParamProvided(false)
{
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(this) - reinterpret_cast<const char*>(enclosing_block);
    // 23 bits is far beyond any block; an offset outside them would silently point elsewhere.
    ZY_ASSERT(offset > 0 && offset <= 0x7FFFFF);
    mEnclosingBlockOffsetLow = static_cast<std::uint16_t>(offset & 0xFFFF);
    mEnclosingBlockOffsetHigh = static_cast<std::uint8_t>((offset >> 16) & 0x7F);
}

BaseBlock& Param::enclosingBlock() const
{
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(mEnclosingBlockOffsetLow)
                                | (static_cast<std::ptrdiff_t>(mEnclosingBlockOffsetHigh) << 16);
    return *reinterpret_cast<BaseBlock*>(const_cast<char*>(reinterpret_cast<const char*>(this)) - offset);
}

//
// BlockDescriptor
//

void BlockDescriptor::aggregateBlockData(BlockDescriptor& src_block_data)
{
    // Names already present keep their entry: the derived type's own members win.
    mNamedParams.insert(src_block_data.mNamedParams.begin(), src_block_data.mNamedParams.end());
    mUnnamedParams.insert(mUnnamedParams.end(), src_block_data.mUnnamedParams.begin(),
                          src_block_data.mUnnamedParams.end());
    mValidationList.insert(mValidationList.end(), src_block_data.mValidationList.begin(),
                           src_block_data.mValidationList.end());
    mAllParams.insert(mAllParams.end(), src_block_data.mAllParams.begin(), src_block_data.mAllParams.end());
}

namespace
{
void checkHandle(const BlockDescriptor& block_data, param_handle_t handle)
{
    // A parameter that starts at or past the end of the block type belongs to a larger type.
    if (handle >= static_cast<param_handle_t>(block_data.mMaxParamOffset))
    {
        ZY_ERRS() << "Attempted to register param with block defined for parent class, make sure to derive from "
                     "ZyInitParam::Block<YOUR_CLASS, PARAM_BLOCK_BASE_CLASS>"
                  << ZY_ENDL;
    }
}
} // namespace

void BlockDescriptor::addParam(BlockDescriptor& block_data, const ParamDescriptorPtr& in_param, const char* char_name)
{
    block_data.mAllParams.push_back(in_param);
    checkHandle(block_data, in_param->mParamHandle);
    const std::string name(char_name ? char_name : "");
    if (name.empty())
        block_data.mUnnamedParams.push_back(in_param);
    else
        block_data.mNamedParams[name] = in_param;
    if (in_param->mValidationFunc)
        block_data.mValidationList.emplace_back(in_param->mParamHandle, in_param->mValidationFunc);
}

//
// Parser
//

Parser::Parser(parser_read_func_map_t& read_map, parser_write_func_map_t& write_map,
               parser_inspect_func_map_t& inspect_map)
    : mParserReadFuncs(&read_map), mParserWriteFuncs(&write_map), mParserInspectFuncs(&inspect_map)
{
}

Parser::~Parser() = default;

void Parser::parserWarning(const std::string& message)
{
    if (mParseSilently)
        return;
    ZY_WARNS() << message << ZY_ENDL;
}

void Parser::parserError(const std::string& message)
{
    if (mParseSilently)
        return;
    ZY_ERRS() << message << ZY_ENDL;
}

//
// BaseBlock
//

BaseBlock::~BaseBlock() = default;

void BaseBlock::paramChanged(const Param&, bool user_provided)
{
    if (user_provided)
    {
        mValidated = false;
        mIsProvided = true;
    }
}

BlockDescriptor& BaseBlock::getBlockDescriptor()
{
    static BlockDescriptor sBlockDescriptor;
    return sBlockDescriptor;
}

BlockDescriptor& BaseBlock::mostDerivedBlockDescriptor()
{
    return getBlockDescriptor();
}

const BlockDescriptor& BaseBlock::mostDerivedBlockDescriptor() const
{
    return getBlockDescriptor();
}

void BaseBlock::init(BlockDescriptor& descriptor, BlockDescriptor& base_descriptor, std::size_t block_size)
{
    descriptor.mCurrentBlockPtr = this;
    descriptor.mMaxParamOffset = block_size;
    switch (descriptor.mInitializationState)
    {
    case BlockDescriptor::UNINITIALIZED:
        descriptor.aggregateBlockData(base_descriptor);
        descriptor.mInitializationState = BlockDescriptor::INITIALIZING;
        break;
    case BlockDescriptor::INITIALIZING:
        descriptor.mInitializationState = BlockDescriptor::INITIALIZED;
        break;
    case BlockDescriptor::INITIALIZED:
        break;
    }
}

void BaseBlock::addSynonym(Param& param, const std::string& synonym)
{
    BlockDescriptor& block_data = mostDerivedBlockDescriptor();
    if (block_data.mInitializationState != BlockDescriptor::INITIALIZING)
        return;
    const param_handle_t handle = getHandleFromParam(&param);
    checkHandle(block_data, handle);
    for (const ParamDescriptorPtr& descriptor : block_data.mAllParams)
    {
        if (descriptor->mParamHandle != handle)
            continue;
        if (synonym.empty())
            block_data.mUnnamedParams.push_back(descriptor);
        else
            block_data.mNamedParams[synonym] = descriptor;
        return;
    }
}

const std::string& BaseBlock::getParamName(const BlockDescriptor& block_data, const Param* paramp) const
{
    const param_handle_t handle = getHandleFromParam(paramp);
    for (const auto& [name, descriptor] : block_data.mNamedParams)
    {
        if (descriptor->mParamHandle == handle)
            return name;
    }
    static const std::string sEmpty;
    return sEmpty;
}

bool BaseBlock::submitValue(name_stack_t& name_stack, Parser& parser, bool silent)
{
    name_stack_range_t range(name_stack.begin(), name_stack.end());
    const bool result = deserializeBlock(parser, range, true);
    if (!result && !silent)
        parser.parserWarning(zyformat("Failed to parse parameter \"%s\"", parser.getCurrentElementName().c_str()));
    return result;
}

bool BaseBlock::deserializeBlock(Parser& parser, name_stack_range_t& name_stack_range, bool)
{
    BlockDescriptor& block_data = mostDerivedBlockDescriptor();
    const bool names_left = name_stack_range.first != name_stack_range.second;
    const bool new_name = names_left ? name_stack_range.first->second : true;

    if (names_left)
    {
        auto found = block_data.mNamedParams.find(name_stack_range.first->first);
        if (found != block_data.mNamedParams.end())
        {
            const ParamDescriptorPtr& descriptor = found->second;
            if (!descriptor->mDeserializeFunc)
                return false;
            name_stack_range_t rest(std::next(name_stack_range.first), name_stack_range.second);
            if (!descriptor->mDeserializeFunc(*getParamFromHandle(descriptor->mParamHandle), parser, rest, new_name))
                return false;
            name_stack_range.first->second = false;
            return true;
        }
    }

    for (const ParamDescriptorPtr& descriptor : block_data.mUnnamedParams)
    {
        if (!descriptor->mDeserializeFunc)
            continue;
        name_stack_range_t range = name_stack_range;
        if (descriptor->mDeserializeFunc(*getParamFromHandle(descriptor->mParamHandle), parser, range, new_name))
            return true;
    }

    if (!names_left)
    {
        // A bare element asserts the existence of this block.
        Flag no_value;
        return parser.readTyped(no_value);
    }
    return false;
}

bool BaseBlock::validateBlock(bool emit_errors) const
{
    if (mValidated)
        return true;
    const BlockDescriptor& block_data = mostDerivedBlockDescriptor();
    for (const auto& [handle, validate] : block_data.mValidationList)
    {
        const Param* param = getParamFromHandle(handle);
        if (!validate(param))
        {
            if (emit_errors)
            {
                ZY_WARNS() << "Invalid param \"" << getParamName(block_data, param) << "\"" << ZY_ENDL;
            }
            return false;
        }
    }
    mValidated = true;
    return true;
}

bool BaseBlock::mergeBlock(BlockDescriptor& block_data, const BaseBlock& other, bool overwrite)
{
    bool changed = false;
    for (const ParamDescriptorPtr& descriptor : block_data.mAllParams)
    {
        if (!descriptor->mMergeFunc)
            continue;
        changed |= descriptor->mMergeFunc(*getParamFromHandle(descriptor->mParamHandle),
                                          *other.getParamFromHandle(descriptor->mParamHandle), overwrite);
    }
    return changed;
}

bool BaseBlock::mergeBlockParam(bool, bool, BlockDescriptor& block_data, const BaseBlock& source, bool overwrite)
{
    return mergeBlock(block_data, source, overwrite);
}

bool BaseBlock::serializeBlock(Parser& parser, name_stack_t& name_stack, predicate_rule_t rule,
                               const BaseBlock* diff_block) const
{
    if (!rule.check(predicate_value_t(SP_PROVIDED, mIsProvided)))
        return false;

    const BlockDescriptor& block_data = mostDerivedBlockDescriptor();
    bool serialized = false;
    auto serializeOne = [&](const ParamDescriptorPtr& descriptor) {
        const Param* param = getParamFromHandle(descriptor->mParamHandle);
        if (!rule.check(predicate_value_t(SP_PROVIDED, param->isProvided())))
            return false;
        const Param* diff_param = diff_block ? diff_block->getParamFromHandle(descriptor->mParamHandle) : nullptr;
        return descriptor->mSerializeFunc(*param, parser, name_stack, rule, diff_param);
    };

    for (const ParamDescriptorPtr& descriptor : block_data.mUnnamedParams)
    {
        if (descriptor->mSerializeFunc)
            serialized |= serializeOne(descriptor);
    }

    for (const auto& [name, descriptor] : block_data.mNamedParams)
    {
        if (!descriptor->mSerializeFunc)
            continue;
        bool unnamed = false;
        for (const ParamDescriptorPtr& other : block_data.mUnnamedParams)
            unnamed |= other == descriptor;
        if (unnamed)
            continue;
        name_stack.emplace_back(name, true);
        serialized |= serializeOne(descriptor);
        name_stack.pop_back();
    }

    if (!serialized && rule.check(predicate_value_t(SP_EMPTY)))
        serialized = parser.writeTyped(Flag(), name_stack);
    return serialized;
}

bool BaseBlock::inspectBlock(Parser& parser, name_stack_t name_stack, std::int32_t, std::int32_t) const
{
    const BlockDescriptor& block_data = mostDerivedBlockDescriptor();
    for (const ParamDescriptorPtr& descriptor : block_data.mUnnamedParams)
    {
        if (!descriptor->mInspectFunc)
            continue;
        name_stack.emplace_back(std::string(), true);
        descriptor->mInspectFunc(*getParamFromHandle(descriptor->mParamHandle), parser, name_stack,
                                 descriptor->mMinCount, descriptor->mMaxCount);
        name_stack.pop_back();
    }
    for (const auto& [name, descriptor] : block_data.mNamedParams)
    {
        if (!descriptor->mInspectFunc)
            continue;
        bool unnamed = false;
        for (const ParamDescriptorPtr& other : block_data.mUnnamedParams)
            unnamed |= other == descriptor;
        name_stack.emplace_back(name, !unnamed);
        descriptor->mInspectFunc(*getParamFromHandle(descriptor->mParamHandle), parser, name_stack,
                                 descriptor->mMinCount, descriptor->mMaxCount);
        name_stack.pop_back();
    }
    return true;
}
} // namespace ZyInitParam

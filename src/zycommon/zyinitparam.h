// Typed parameter blocks: classes whose members are named, typed parameters with defaults, which
// generic code fills from a parser, validates, merges in layers and writes back out.
//
//   struct Params : ZyInitParam::Block<Params>
//   {
//       Mandatory<std::string> name{"name"};
//       Optional<int> width{"width", 100};
//       Multiple<Item> items{"item"};
//   };
//
// A member finds its block through a stored offset, so blocks copy as plain values. What a block
// type's members are is learnt from its first construction and shared by every later instance.
#pragma once

#include "zypredicate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ZyInitParam
{
class BaseBlock;
class Parser;

/// Offset of a parameter from the start of its block.
typedef std::ptrdiff_t param_handle_t;
/// The path from the root block to a value: (name, new element) pairs; "" is a list element.
typedef std::vector<std::pair<std::string, bool>> name_stack_t;
typedef std::pair<name_stack_t::iterator, name_stack_t::iterator> name_stack_range_t;
typedef std::vector<std::string> possible_values_t;

enum ESerializePredicates
{
    SP_PROVIDED = 0,
    SP_REQUIRED,
    SP_VALID,
    SP_HAS_DEFAULT,
    SP_EMPTY
};
typedef ZyPredicate::Rule<ESerializePredicates> predicate_rule_t;
typedef ZyPredicate::Value<ESerializePredicates> predicate_value_t;

/// Provided and not empty: what the writers of this program write.
[[nodiscard]] predicate_rule_t default_parse_rules();

/// A value without content: a bare element when reading, an empty element when writing.
struct Flag
{
    bool operator==(const Flag&) const { return true; }
};

/// One shared default-constructed T.
template <typename T> const T& defaultValue()
{
    static const T sDefaultValue{};
    return sDefaultValue;
}

enum EValueKind
{
    NOT_BLOCK = 0,
    IS_A_BLOCK = 1
};

template <typename T> struct IsBlock
{
    static constexpr int value = std::is_base_of_v<BaseBlock, T> ? IS_A_BLOCK : NOT_BLOCK;
};

/// Equality used to leave out values equal to their counterpart in a comparison block.
template <typename T> struct ParamCompare
{
    static bool equals(const T& a, const T& b) { return a == b; }
    static bool differs(const T& a, const T& b) { return !(a == b); }
};

/// Callbacks are neither equal nor unequal: they never count as defaults and are never written
/// against a comparison block.
template <typename R, typename... ARGS> struct ParamCompare<std::function<R(ARGS...)>>
{
    static bool equals(const std::function<R(ARGS...)>&, const std::function<R(ARGS...)>&) { return false; }
    static bool differs(const std::function<R(ARGS...)>&, const std::function<R(ARGS...)>&) { return false; }
};

/// Named values of a type: none unless the type specialises TypeValues through TypeValuesHelper.
template <typename T, typename = void> struct TypeValues
{
    static constexpr bool has_names = false;
    static bool valueNamesExist() { return false; }
    static bool getValueFromName(const std::string&, T&) { return false; }
    static std::string calcValueName(const T&) { return {}; }
    static const possible_values_t* getPossibleValues() { return nullptr; }
};

/// Base of a type's TypeValues specialisation; DERIVED defines a static declareValues() that
/// calls declare(name, value) for each name.
template <typename T, typename DERIVED = TypeValues<T>> class TypeValuesHelper
{
public:
    static constexpr bool has_names = true;
    typedef std::map<std::string, T> value_name_map_t;

    static value_name_map_t& getValueNames()
    {
        static value_name_map_t sMap;
        static bool sInitialized = false;
        if (!sInitialized)
        {
            sInitialized = true;
            DERIVED::declareValues();
        }
        return sMap;
    }

    static bool valueNamesExist() { return !getValueNames().empty(); }

    static bool getValueFromName(const std::string& name, T& value)
    {
        const value_name_map_t& map = getValueNames();
        auto found = map.find(name);
        if (found == map.end())
            return false;
        value = found->second;
        return true;
    }

    static std::string calcValueName(const T& value)
    {
        for (const auto& [name, named] : getValueNames())
        {
            if (ParamCompare<T>::equals(named, value))
                return name;
        }
        return {};
    }

    static const possible_values_t* getPossibleValues()
    {
        static possible_values_t sValues;
        static bool sBuilt = false;
        if (!sBuilt)
        {
            sBuilt = true;
            for (const auto& entry : getValueNames())
                sValues.push_back(entry.first);
        }
        return &sValues;
    }

protected:
    static void declare(const std::string& name, const T& value) { getValueNames()[name] = value; }
};

/// Header of every member parameter: 23 bits of offset back to its block and a provided bit.
class Param
{
public:
    void setProvided(bool is_provided = true) { mParamProvided = is_provided; }
    bool isProvided() const { return mParamProvided; }

protected:
    explicit Param(BaseBlock* enclosing_block);
    Param(const Param&) = default;
    Param& operator=(const Param& other)
    {
        // A header keeps its own offset: only the provided state travels with a value.
        mParamProvided = other.mParamProvided;
        return *this;
    }

    BaseBlock& enclosingBlock() const;

private:
    std::uint16_t mEnclosingBlockOffsetLow;
    std::uint8_t mEnclosingBlockOffsetHigh : 7;
    std::uint8_t mParamProvided : 1;
};

/// The per-type record of one member parameter: where it is and how to handle it.
struct ParamDescriptor
{
    typedef bool (*merge_func_t)(Param& dst, const Param& src, bool overwrite);
    typedef bool (*deserialize_func_t)(Param& param, Parser& parser, name_stack_range_t& range, bool new_name);
    typedef bool (*serialize_func_t)(const Param& param, Parser& parser, name_stack_t& name_stack,
                                     predicate_rule_t rule, const Param* diff_param);
    typedef void (*inspect_func_t)(const Param& param, Parser& parser, name_stack_t& name_stack,
                                   std::int32_t min_count, std::int32_t max_count);
    typedef bool (*validation_func_t)(const Param* param);

    param_handle_t mParamHandle = 0;
    merge_func_t mMergeFunc = nullptr;
    deserialize_func_t mDeserializeFunc = nullptr;
    serialize_func_t mSerializeFunc = nullptr;
    validation_func_t mValidationFunc = nullptr;
    inspect_func_t mInspectFunc = nullptr;
    std::int32_t mMinCount = 0;
    std::int32_t mMaxCount = 0;
};
typedef std::shared_ptr<ParamDescriptor> ParamDescriptorPtr;

/// Everything known of one block type's parameters, built during its first construction.
class BlockDescriptor
{
public:
    enum EInitializationState
    {
        UNINITIALIZED = 0,
        INITIALIZING = 1,
        INITIALIZED = 2
    };

    /// Takes over the base type's parameters; the derived type's are added after them.
    void aggregateBlockData(BlockDescriptor& src_block_data);
    static void addParam(BlockDescriptor& block_data, const ParamDescriptorPtr& param, const char* name);

    typedef std::unordered_map<std::string, ParamDescriptorPtr> param_map_t;
    typedef std::vector<ParamDescriptorPtr> param_list_t;
    typedef std::vector<std::pair<param_handle_t, ParamDescriptor::validation_func_t>> param_validation_list_t;

    param_map_t mNamedParams;
    param_list_t mUnnamedParams;
    param_validation_list_t mValidationList;
    param_list_t mAllParams;
    std::size_t mMaxParamOffset = 0;
    EInitializationState mInitializationState = UNINITIALIZED;
    BaseBlock* mCurrentBlockPtr = nullptr;
};

/// A source or destination of parameter values. Subclasses register, per value type, how to read
/// their current value and how to write a value at a path.
class Parser
{
public:
    typedef bool (*parser_read_func_t)(Parser& parser, void* output);
    typedef bool (*parser_write_func_t)(Parser& parser, const void* input, name_stack_t& name_stack);
    typedef std::function<void(name_stack_t&, std::int32_t, std::int32_t, const possible_values_t*)> parser_inspect_func_t;
    typedef std::unordered_map<std::type_index, parser_read_func_t> parser_read_func_map_t;
    typedef std::unordered_map<std::type_index, parser_write_func_t> parser_write_func_map_t;
    typedef std::unordered_map<std::type_index, parser_inspect_func_t> parser_inspect_func_map_t;

    Parser(parser_read_func_map_t& read_map, parser_write_func_map_t& write_map,
           parser_inspect_func_map_t& inspect_map);
    virtual ~Parser();

    template <typename T> [[nodiscard]] bool readTyped(T& param)
    {
        auto found = mParserReadFuncs->find(std::type_index(typeid(T)));
        if (found != mParserReadFuncs->end())
            return found->second(*this, static_cast<void*>(&param));
        if constexpr (std::is_enum_v<T>)
        {
            std::int32_t value = 0;
            if (readTyped(value))
            {
                param = static_cast<T>(value);
                return true;
            }
        }
        return false;
    }

    template <typename T> [[nodiscard]] bool writeTyped(const T& param, name_stack_t& name_stack)
    {
        auto found = mParserWriteFuncs->find(std::type_index(typeid(T)));
        if (found == mParserWriteFuncs->end() || !found->second)
            return false;
        return found->second(*this, static_cast<const void*>(&param), name_stack);
    }

    template <typename T>
    void inspectTyped(name_stack_t& name_stack, std::int32_t min_count, std::int32_t max_count,
                      const possible_values_t* possible_values)
    {
        auto found = mParserInspectFuncs->find(std::type_index(typeid(T)));
        if (found != mParserInspectFuncs->end() && found->second)
            found->second(name_stack, min_count, max_count, possible_values);
    }

    virtual std::string getCurrentElementName() = 0;
    virtual std::string getCurrentFileName() = 0;
    virtual void parserWarning(const std::string& message);
    virtual void parserError(const std::string& message);

    void setParseSilently(bool silent) { mParseSilently = silent; }
    bool getParseSilently() const { return mParseSilently; }

protected:
    /// An existing registration for T stays in force.
    template <typename T> void registerParserFuncs(parser_read_func_t read_func, parser_write_func_t write_func = nullptr)
    {
        mParserReadFuncs->emplace(std::type_index(typeid(T)), read_func);
        mParserWriteFuncs->emplace(std::type_index(typeid(T)), write_func);
    }

    template <typename T> void registerInspectFunc(parser_inspect_func_t inspect_func)
    {
        mParserInspectFuncs->emplace(std::type_index(typeid(T)), std::move(inspect_func));
    }

    bool isReadRegistryEmpty() const { return mParserReadFuncs->empty(); }

    bool mParseSilently = false;

private:
    parser_read_func_map_t* mParserReadFuncs;
    parser_write_func_map_t* mParserWriteFuncs;
    parser_inspect_func_map_t* mParserInspectFuncs;
};

/// Base of every parameter block.
class BaseBlock
{
public:
    struct AnyAmount
    {
        static constexpr std::uint32_t minCount() { return 0; }
        static constexpr std::uint32_t maxCount() { return 0xFFFFFFFFu; }
    };
    template <std::uint32_t N> struct AtLeast
    {
        static constexpr std::uint32_t minCount() { return N; }
        static constexpr std::uint32_t maxCount() { return 0xFFFFFFFFu; }
    };
    template <std::uint32_t N> struct AtMost
    {
        static constexpr std::uint32_t minCount() { return 0; }
        static constexpr std::uint32_t maxCount() { return N; }
    };

    /// A block type that merges as a whole: the destination never mixes old values with the
    /// source's.
    template <typename T> class Atomic : public T
    {
    public:
        bool mergeBlockParam(bool source_provided, bool dst_provided, BlockDescriptor& block_data,
                             const Atomic& source, bool overwrite)
        {
            if ((overwrite && source_provided) || (!overwrite && !dst_provided))
                static_cast<T&>(*this) = T();
            return T::mergeBlockParam(source_provided, dst_provided, block_data, source, overwrite);
        }
    };

    BaseBlock() = default;
    BaseBlock(const BaseBlock&) = default;
    BaseBlock& operator=(const BaseBlock&) = default;
    virtual ~BaseBlock();

    /// Called with the changed parameter whenever one of this block's parameters changes.
    virtual void paramChanged(const Param& changed_param, bool user_provided);
    virtual BlockDescriptor& mostDerivedBlockDescriptor();
    virtual const BlockDescriptor& mostDerivedBlockDescriptor() const;

    /// The descriptor of the root block type, which has no parameters.
    static BlockDescriptor& getBlockDescriptor();

    /// Offers the parser's current value, at the path in `name_stack`, to this block.
    [[nodiscard]] bool submitValue(name_stack_t& name_stack, Parser& parser, bool silent = false);
    [[nodiscard]] bool deserializeBlock(Parser& parser, name_stack_range_t& name_stack_range, bool new_name);
    /// Writes what `rule` selects, leaving out values equal to those of `diff_block`.
    bool serializeBlock(Parser& parser, name_stack_t& name_stack, predicate_rule_t rule,
                        const BaseBlock* diff_block = nullptr) const;
    bool inspectBlock(Parser& parser, name_stack_t name_stack = name_stack_t(), std::int32_t min_count = 0,
                      std::int32_t max_count = 0x7FFFFFFF) const;

    [[nodiscard]] bool validateBlock(bool emit_errors = true) const;
    /// Merges every parameter of `block_data` from `other`; true when something changed.
    bool mergeBlock(BlockDescriptor& block_data, const BaseBlock& other, bool overwrite);
    bool mergeBlockParam(bool source_provided, bool dst_provided, BlockDescriptor& block_data,
                         const BaseBlock& source, bool overwrite);

    bool isProvided() const { return mIsProvided; }
    bool isValidated() const { return mValidated; }

    param_handle_t getHandleFromParam(const Param* param) const
    {
        return reinterpret_cast<const char*>(param) - reinterpret_cast<const char*>(this);
    }
    Param* getParamFromHandle(param_handle_t handle)
    {
        return reinterpret_cast<Param*>(reinterpret_cast<char*>(this) + handle);
    }
    const Param* getParamFromHandle(param_handle_t handle) const
    {
        return reinterpret_cast<const Param*>(reinterpret_cast<const char*>(this) + handle);
    }

    /// The first name under which `param` is known, or "".
    const std::string& getParamName(const BlockDescriptor& block_data, const Param* param) const;

protected:
    void init(BlockDescriptor& descriptor, BlockDescriptor& base_descriptor, std::size_t block_size);
    /// Gives a member a further name; an empty synonym also makes it unnamed.
    void addSynonym(Param& param, const std::string& synonym);

    mutable bool mValidated = false;
    bool mIsProvided = false;
};

template <typename T, int BLOCK = IsBlock<T>::value> class ParamValue;

/// A plain value.
template <typename T> class ParamValue<T, NOT_BLOCK>
{
public:
    typedef T value_t;
    ParamValue() : mValue() {}
    ParamValue(const T& value) : mValue(value) {}
    void setValue(const T& value) { mValue = value; }
    const T& getValue() const { return mValue; }
    T& getValue() { return mValue; }

protected:
    T mValue;
};

/// A value that is itself a block.
template <typename T> class ParamValue<T, IS_A_BLOCK> : public T
{
public:
    typedef T value_t;
    ParamValue() = default;
    ParamValue(const T& value) : T(value) {}
    void setValue(const T& value) { static_cast<T&>(*this) = value; }
    const T& getValue() const { return *this; }
    T& getValue() { return *this; }
};

namespace detail
{
struct NoValueName
{
};
} // namespace detail

template <typename T, typename NAMES = TypeValues<T>, bool MULTIPLE = false,
          int IS_BLOCK = IsBlock<ParamValue<T>>::value>
class TypedParam;

/// A single plain value.
template <typename T, typename NAMES> class TypedParam<T, NAMES, false, NOT_BLOCK> : public Param, public ParamValue<T>
{
public:
    typedef TypedParam self_t;
    typedef ParamValue<T> param_value_t;
    typedef T value_t;

    TypedParam(BlockDescriptor& block_descriptor, const char* name, const T& value,
               ParamDescriptor::validation_func_t validate_func, std::int32_t min_count, std::int32_t max_count)
        : Param(block_descriptor.mCurrentBlockPtr), param_value_t(value)
    {
        if (block_descriptor.mInitializationState == BlockDescriptor::INITIALIZING)
            init(block_descriptor, validate_func, min_count, max_count, name);
    }

    bool isValid() const { return true; }

    const T& get() const { return param_value_t::getValue(); }
    operator const T&() const { return get(); }
    const T& operator()() const { return get(); }

    void set(const T& value, bool flag_as_provided = true)
    {
        param_value_t::setValue(value);
        clearValueName();
        setProvided(flag_as_provided);
        Param::enclosingBlock().paramChanged(*this, flag_as_provided);
    }

    const std::string& getValueName() const
    {
        if constexpr (NAMES::has_names)
            return mValueName;
        else
            return emptyName();
    }

    static bool deserializeParam(Param& param, Parser& parser, name_stack_range_t& range, bool)
    {
        self_t& typed = static_cast<self_t&>(param);
        if (range.first != range.second)
            return false;
        if constexpr (NAMES::has_names)
        {
            if (NAMES::valueNamesExist())
            {
                std::string name;
                T value{};
                if (parser.readTyped(name) && NAMES::getValueFromName(name, value))
                {
                    typed.param_value_t::setValue(value);
                    typed.mValueName = name;
                    typed.setProvided();
                    typed.enclosingBlock().paramChanged(typed, true);
                    return true;
                }
            }
        }
        if (parser.readTyped(typed.param_value_t::getValue()))
        {
            typed.clearValueName();
            typed.setProvided();
            typed.enclosingBlock().paramChanged(typed, true);
            return true;
        }
        return false;
    }

    static bool serializeParam(const Param& param, Parser& parser, name_stack_t& name_stack,
                               predicate_rule_t rule, const Param* diff_param)
    {
        const self_t& typed = static_cast<const self_t&>(param);
        const self_t* diff = static_cast<const self_t*>(diff_param);
        predicate_value_t predicates;
        if (diff && ParamCompare<T>::equals(typed.get(), diff->get()))
            predicates.set(SP_HAS_DEFAULT);
        predicates.set(SP_VALID, true);
        predicates.set(SP_PROVIDED, typed.isProvided());
        predicates.set(SP_EMPTY, false);
        if (!rule.check(predicates))
            return false;
        if (!name_stack.empty())
            name_stack.back().second = true;

        const std::string& key = typed.getValueName();
        if (!key.empty())
        {
            if (diff && diff->getValueName() == key)
                return false;
            return parser.writeTyped(key, name_stack);
        }
        if (diff && !ParamCompare<T>::differs(typed.get(), diff->get()))
            return false;
        if (parser.writeTyped(typed.get(), name_stack))
            return true;
        std::string calculated = NAMES::calcValueName(typed.get());
        if (!calculated.empty() && (!diff || calculated != diff->getValueName()))
            return parser.writeTyped(calculated, name_stack);
        return false;
    }

    static void inspectParam(const Param&, Parser& parser, name_stack_t& name_stack, std::int32_t min_count,
                             std::int32_t max_count)
    {
        parser.inspectTyped<T>(name_stack, min_count, max_count, nullptr);
        if (NAMES::valueNamesExist())
            parser.inspectTyped<std::string>(name_stack, min_count, max_count, NAMES::getPossibleValues());
    }

    static bool mergeWith(Param& dst, const Param& src, bool overwrite)
    {
        const self_t& source = static_cast<const self_t&>(src);
        self_t& dest = static_cast<self_t&>(dst);
        if (!source.isProvided() || (!overwrite && dest.isProvided()))
            return false;
        dest.param_value_t::setValue(source.get());
        dest.clearValueName();
        dest.setProvided();
        dest.enclosingBlock().paramChanged(dest, true);
        return true;
    }

protected:
    void clearValueName()
    {
        if constexpr (NAMES::has_names)
            mValueName.clear();
    }

private:
    static const std::string& emptyName()
    {
        static const std::string sEmpty;
        return sEmpty;
    }

    void init(BlockDescriptor& block_descriptor, ParamDescriptor::validation_func_t validate_func,
              std::int32_t min_count, std::int32_t max_count, const char* name)
    {
        auto descriptor = std::make_shared<ParamDescriptor>();
        descriptor->mParamHandle = block_descriptor.mCurrentBlockPtr->getHandleFromParam(this);
        descriptor->mMergeFunc = &mergeWith;
        descriptor->mDeserializeFunc = &deserializeParam;
        descriptor->mSerializeFunc = &serializeParam;
        descriptor->mValidationFunc = validate_func;
        descriptor->mInspectFunc = &inspectParam;
        descriptor->mMinCount = min_count;
        descriptor->mMaxCount = max_count;
        BlockDescriptor::addParam(block_descriptor, descriptor, name);
    }

    [[no_unique_address]] std::conditional_t<NAMES::has_names, std::string, detail::NoValueName> mValueName;
};

/// A single value that is a block (the header follows the block).
template <typename T, typename NAMES> class TypedParam<T, NAMES, false, IS_A_BLOCK> : public ParamValue<T>, public Param
{
public:
    typedef TypedParam self_t;
    typedef ParamValue<T> param_value_t;
    typedef typename param_value_t::value_t value_t;

    TypedParam(BlockDescriptor& block_descriptor, const char* name, const value_t& value,
               ParamDescriptor::validation_func_t validate_func, std::int32_t min_count, std::int32_t max_count)
        : param_value_t(value), Param(block_descriptor.mCurrentBlockPtr)
    {
        if (block_descriptor.mInitializationState == BlockDescriptor::INITIALIZING)
            init(block_descriptor, validate_func, min_count, max_count, name);
    }
    TypedParam(const TypedParam&) = default;
    TypedParam& operator=(const TypedParam&) = default;

    using Param::isProvided;
    using Param::setProvided;

    bool isValid() const { return param_value_t::validateBlock(false); }

    const value_t& get() const { return param_value_t::getValue(); }
    const value_t& operator()() const { return get(); }

    void set(const value_t& value, bool flag_as_provided = true)
    {
        param_value_t::setValue(value);
        setProvided(flag_as_provided);
        Param::enclosingBlock().paramChanged(*this, flag_as_provided);
    }

    /// A change below this block marks it, and every block above it, provided and not validated.
    void paramChanged(const Param& changed_param, bool user_provided) override
    {
        param_value_t::paramChanged(changed_param, user_provided);
        if (user_provided)
        {
            this->mValidated = false;
            this->mIsProvided = true;
            Param::setProvided(true);
        }
        Param::enclosingBlock().paramChanged(*this, user_provided);
    }

    const std::string& getValueName() const
    {
        static const std::string sEmpty;
        return sEmpty;
    }

    static bool deserializeParam(Param& param, Parser& parser, name_stack_range_t& range, bool new_name)
    {
        self_t& typed = static_cast<self_t&>(param);
        if (typed.param_value_t::deserializeBlock(parser, range, new_name))
        {
            typed.Param::setProvided(true);
            typed.Param::enclosingBlock().paramChanged(typed, true);
            return true;
        }
        return false;
    }

    static bool serializeParam(const Param& param, Parser& parser, name_stack_t& name_stack,
                               predicate_rule_t rule, const Param* diff_param)
    {
        const self_t& typed = static_cast<const self_t&>(param);
        const self_t* diff = static_cast<const self_t*>(diff_param);
        predicate_value_t predicates;
        predicates.set(SP_VALID, typed.param_value_t::validateBlock(false));
        predicates.set(SP_PROVIDED, typed.Param::isProvided());
        if (!rule.check(predicates))
            return false;
        if (!name_stack.empty())
            name_stack.back().second = true;
        return typed.param_value_t::serializeBlock(parser, name_stack, rule,
                                                   diff ? static_cast<const param_value_t*>(diff) : nullptr);
    }

    static void inspectParam(const Param& param, Parser& parser, name_stack_t& name_stack, std::int32_t min_count,
                             std::int32_t max_count)
    {
        const self_t& typed = static_cast<const self_t&>(param);
        typed.param_value_t::inspectBlock(parser, name_stack, min_count, max_count);
    }

    static bool mergeWith(Param& dst, const Param& src, bool overwrite)
    {
        const self_t& source = static_cast<const self_t&>(src);
        self_t& dest = static_cast<self_t&>(dst);
        if (!source.Param::isProvided())
            return false;
        const bool source_valid = source.param_value_t::validateBlock(false);
        const bool dest_provided = dest.Param::isProvided();
        const bool dest_valid = dest_provided && dest.param_value_t::validateBlock(false);
        if (dest.param_value_t::mergeBlockParam(source_valid, dest_provided && dest_valid,
                                                param_value_t::getBlockDescriptor(), source, overwrite))
        {
            dest.Param::setProvided(true);
            dest.Param::enclosingBlock().paramChanged(dest, true);
            return true;
        }
        return false;
    }

private:
    void init(BlockDescriptor& block_descriptor, ParamDescriptor::validation_func_t validate_func,
              std::int32_t min_count, std::int32_t max_count, const char* name)
    {
        auto descriptor = std::make_shared<ParamDescriptor>();
        descriptor->mParamHandle = block_descriptor.mCurrentBlockPtr->getHandleFromParam(static_cast<Param*>(this));
        descriptor->mMergeFunc = &mergeWith;
        descriptor->mDeserializeFunc = &deserializeParam;
        descriptor->mSerializeFunc = &serializeParam;
        descriptor->mValidationFunc = validate_func;
        descriptor->mInspectFunc = &inspectParam;
        descriptor->mMinCount = min_count;
        descriptor->mMaxCount = max_count;
        BlockDescriptor::addParam(block_descriptor, descriptor, name);
    }
};

/// Shared by both list kinds: the elements and their counts.
template <typename ELEMENT> class ParamList : public Param
{
public:
    typedef std::vector<ELEMENT> container_t;
    typedef typename container_t::iterator iterator;
    typedef typename container_t::const_iterator const_iterator;

    std::size_t size() const { return mValues.size(); }
    bool empty() const { return mValues.empty(); }
    const_iterator begin() const { return mValues.begin(); }
    const_iterator end() const { return mValues.end(); }
    iterator begin() { return mValues.begin(); }
    iterator end() { return mValues.end(); }
    const ELEMENT& operator[](std::size_t index) const { return mValues[index]; }
    ELEMENT& operator[](std::size_t index) { return mValues[index]; }
    std::size_t minCount() const { return mMinCount; }
    std::size_t maxCount() const { return mMaxCount; }

protected:
    ParamList(BaseBlock* block, std::size_t min_count, std::size_t max_count)
        : Param(block), mMinCount(min_count), mMaxCount(max_count)
    {
    }

    void notifyChanged() { Param::enclosingBlock().paramChanged(*this, true); }

    /// Overwrite appends the source's elements; filling puts them before the destination's.
    static bool mergeLists(Param& dst, const Param& src, bool overwrite)
    {
        const ParamList& source = static_cast<const ParamList&>(src);
        ParamList& dest = static_cast<ParamList&>(dst);
        if (source.mValues.empty())
            return false;
        if (overwrite)
        {
            dest.mValues.insert(dest.mValues.end(), source.mValues.begin(), source.mValues.end());
        }
        else
        {
            container_t merged = source.mValues;
            merged.insert(merged.end(), dest.mValues.begin(), dest.mValues.end());
            dest.mValues.swap(merged);
        }
        dest.setProvided();
        dest.notifyChanged();
        return true;
    }

    void registerList(BlockDescriptor& block_descriptor, ParamDescriptor::deserialize_func_t deserialize_func,
                      ParamDescriptor::serialize_func_t serialize_func, ParamDescriptor::inspect_func_t inspect_func,
                      ParamDescriptor::validation_func_t validate_func, std::int32_t min_count,
                      std::int32_t max_count, const char* name)
    {
        auto descriptor = std::make_shared<ParamDescriptor>();
        descriptor->mParamHandle = block_descriptor.mCurrentBlockPtr->getHandleFromParam(this);
        descriptor->mMergeFunc = &mergeLists;
        descriptor->mDeserializeFunc = deserialize_func;
        descriptor->mSerializeFunc = serialize_func;
        descriptor->mValidationFunc = validate_func;
        descriptor->mInspectFunc = inspect_func;
        descriptor->mMinCount = min_count;
        descriptor->mMaxCount = max_count;
        BlockDescriptor::addParam(block_descriptor, descriptor, name);
    }

    predicate_value_t listPredicates(std::size_t valid_count) const
    {
        predicate_value_t predicates;
        predicates.set(SP_REQUIRED, mMinCount > 0);
        predicates.set(SP_VALID, mMinCount <= valid_count && valid_count <= mMaxCount);
        predicates.set(SP_PROVIDED, isProvided());
        predicates.set(SP_EMPTY, mValues.empty());
        return predicates;
    }

    container_t mValues;
    std::size_t mMinCount;
    std::size_t mMaxCount;
};

/// A list of plain values.
template <typename T, typename NAMES>
class TypedParam<T, NAMES, true, NOT_BLOCK> : public ParamList<ParamValue<T>>
{
    typedef ParamList<ParamValue<T>> list_t;

public:
    typedef TypedParam self_t;
    typedef ParamValue<T> param_value_t;
    typedef typename list_t::container_t container_t;
    typedef T value_t;

    TypedParam(BlockDescriptor& block_descriptor, const char* name, const container_t& values,
               ParamDescriptor::validation_func_t validate_func, std::uint32_t min_count, std::uint32_t max_count)
        : list_t(block_descriptor.mCurrentBlockPtr, min_count, max_count)
    {
        this->mValues = values;
        if (block_descriptor.mInitializationState == BlockDescriptor::INITIALIZING)
            this->registerList(block_descriptor, &deserializeParam, &serializeParam, &inspectParam, validate_func,
                               static_cast<std::int32_t>(min_count), static_cast<std::int32_t>(max_count), name);
    }

    std::size_t numValidElements() const { return this->mValues.size(); }
    bool isValid() const { return this->mMinCount <= this->size() && this->size() <= this->mMaxCount; }

    void add(const T& value)
    {
        this->mValues.emplace_back(value);
        this->setProvided();
        this->notifyChanged();
    }

    void set(const container_t& values, bool flag_as_provided = true)
    {
        this->mValues = values;
        this->setProvided(flag_as_provided);
        Param::enclosingBlock().paramChanged(*this, flag_as_provided);
    }

    static bool deserializeParam(Param& param, Parser& parser, name_stack_range_t& range, bool)
    {
        self_t& typed = static_cast<self_t&>(param);
        auto first = range.first;
        if (first != range.second && first->first.empty())
            ++first;
        if (first != range.second)
            return false;
        T value{};
        if (!parser.readTyped(value))
            return false;
        typed.add(value);
        return true;
    }

    static bool serializeParam(const Param& param, Parser& parser, name_stack_t& name_stack,
                               predicate_rule_t rule, const Param*)
    {
        const self_t& typed = static_cast<const self_t&>(param);
        if (!rule.check(typed.listPredicates(typed.size())))
            return false;
        bool serialized = false;
        for (const param_value_t& value : typed)
        {
            name_stack.emplace_back(std::string(), true);
            const bool written = parser.writeTyped(value.getValue(), name_stack);
            name_stack.pop_back();
            if (!written)
                break;
            serialized = true;
        }
        return serialized;
    }

    static void inspectParam(const Param&, Parser& parser, name_stack_t& name_stack, std::int32_t min_count,
                             std::int32_t max_count)
    {
        parser.inspectTyped<T>(name_stack, min_count, max_count, nullptr);
        if (NAMES::valueNamesExist())
            parser.inspectTyped<std::string>(name_stack, min_count, max_count, NAMES::getPossibleValues());
    }
};

/// A list of blocks.
template <typename T, typename NAMES>
class TypedParam<T, NAMES, true, IS_A_BLOCK> : public ParamList<ParamValue<T>>
{
    typedef ParamList<ParamValue<T>> list_t;

public:
    typedef TypedParam self_t;
    typedef ParamValue<T> param_value_t;
    typedef typename list_t::container_t container_t;
    typedef typename param_value_t::value_t value_t;

    TypedParam(BlockDescriptor& block_descriptor, const char* name, const container_t& values,
               ParamDescriptor::validation_func_t validate_func, std::uint32_t min_count, std::uint32_t max_count)
        : list_t(block_descriptor.mCurrentBlockPtr, min_count, max_count)
    {
        this->mValues = values;
        if (block_descriptor.mInitializationState == BlockDescriptor::INITIALIZING)
            this->registerList(block_descriptor, &deserializeParam, &serializeParam, &inspectParam, validate_func,
                               static_cast<std::int32_t>(min_count), static_cast<std::int32_t>(max_count), name);
    }

    /// Elements that validate without messages.
    std::size_t numValidElements() const
    {
        std::size_t count = 0;
        for (const param_value_t& value : this->mValues)
        {
            if (value.validateBlock(false))
                ++count;
        }
        return count;
    }
    bool isValid() const
    {
        const std::size_t count = numValidElements();
        return this->mMinCount <= count && count <= this->mMaxCount;
    }

    void add(const value_t& value)
    {
        this->mValues.emplace_back(value);
        this->setProvided();
        this->notifyChanged();
    }

    void set(const container_t& values, bool flag_as_provided = true)
    {
        this->mValues = values;
        this->setProvided(flag_as_provided);
        Param::enclosingBlock().paramChanged(*this, flag_as_provided);
    }

    static bool deserializeParam(Param& param, Parser& parser, name_stack_range_t& range, bool new_name)
    {
        self_t& typed = static_cast<self_t&>(param);
        name_stack_range_t rest = range;
        bool new_array_value = false;
        auto array_entry = range.second;
        if (rest.first != rest.second && rest.first->first.empty())
        {
            new_array_value = rest.first->second;
            array_entry = rest.first;
            ++rest.first;
        }
        bool appended = false;
        if (new_name || new_array_value || typed.mValues.empty())
        {
            typed.mValues.emplace_back();
            appended = true;
        }
        if (typed.mValues.back().deserializeBlock(parser, rest, new_name))
        {
            typed.setProvided();
            typed.notifyChanged();
            if (array_entry != range.second)
                array_entry->second = false;
            return true;
        }
        if (appended)
            typed.mValues.pop_back();
        return false;
    }

    static bool serializeParam(const Param& param, Parser& parser, name_stack_t& name_stack,
                               predicate_rule_t rule, const Param*)
    {
        const self_t& typed = static_cast<const self_t&>(param);
        if (!rule.check(typed.listPredicates(typed.numValidElements())))
            return false;
        bool serialized = false;
        for (const param_value_t& value : typed)
        {
            name_stack.emplace_back(std::string(), true);
            serialized |= value.serializeBlock(parser, name_stack, rule, nullptr);
            name_stack.pop_back();
        }
        if (!serialized && rule.check(predicate_value_t(SP_EMPTY)))
            serialized = parser.writeTyped(Flag(), name_stack);
        return serialized;
    }

    static void inspectParam(const Param&, Parser& parser, name_stack_t& name_stack, std::int32_t min_count,
                             std::int32_t max_count)
    {
        param_value_t element;
        element.inspectBlock(parser, name_stack, min_count, max_count);
    }
};

/// Every block type derives from Block<ITSELF, ITS BASE BLOCK>; its members are declared with the
/// nested Optional, Mandatory, Multiple and Ignored templates.
template <typename DERIVED_BLOCK, typename BASE_BLOCK = BaseBlock> class Block : public BASE_BLOCK
{
    typedef Block<DERIVED_BLOCK, BASE_BLOCK> self_t;

public:
    typedef BASE_BLOCK base_block_t;

    BlockDescriptor& mostDerivedBlockDescriptor() override { return getBlockDescriptor(); }
    const BlockDescriptor& mostDerivedBlockDescriptor() const override { return getBlockDescriptor(); }

    static BlockDescriptor& getBlockDescriptor()
    {
        static BlockDescriptor sBlockDescriptor;
        return sBlockDescriptor;
    }

protected:
    Block()
    {
        this->mValidated = false;
        this->mIsProvided = false;
        BaseBlock::init(getBlockDescriptor(), base_block_t::getBlockDescriptor(), sizeof(DERIVED_BLOCK));
    }
    Block(const Block&) = default;
    Block& operator=(const Block&) = default;

    template <typename T, typename NAMES = TypeValues<T>> class Optional : public TypedParam<T, NAMES, false>
    {
        typedef TypedParam<T, NAMES, false> super_t;

    public:
        typedef typename super_t::value_t value_t;
        explicit Optional(const char* name = "", const value_t& value = defaultValue<value_t>())
            : super_t(DERIVED_BLOCK::getBlockDescriptor(), name, value, nullptr, 0, 1)
        {
        }
        Optional(const Optional&) = default;
        Optional& operator=(const Optional& other) = default;
        Optional& operator=(const value_t& value)
        {
            super_t::set(value);
            return *this;
        }
        using super_t::operator();
        DERIVED_BLOCK& operator()(const value_t& value)
        {
            super_t::set(value);
            return static_cast<DERIVED_BLOCK&>(Param::enclosingBlock());
        }
    };

    template <typename T, typename NAMES = TypeValues<T>> class Mandatory : public TypedParam<T, NAMES, false>
    {
        typedef TypedParam<T, NAMES, false> super_t;

    public:
        typedef typename super_t::value_t value_t;
        explicit Mandatory(const char* name = "", const value_t& value = defaultValue<value_t>())
            : super_t(DERIVED_BLOCK::getBlockDescriptor(), name, value, &validate, 1, 1)
        {
        }
        Mandatory(const Mandatory&) = default;
        Mandatory& operator=(const Mandatory& other) = default;
        Mandatory& operator=(const value_t& value)
        {
            super_t::set(value);
            return *this;
        }
        using super_t::operator();
        DERIVED_BLOCK& operator()(const value_t& value)
        {
            super_t::set(value);
            return static_cast<DERIVED_BLOCK&>(Param::enclosingBlock());
        }

        static bool validate(const Param* param)
        {
            const super_t* typed = static_cast<const super_t*>(param);
            return typed->isProvided() && typed->isValid();
        }
    };

    template <typename T, typename RANGE = BaseBlock::AnyAmount, typename NAMES = TypeValues<T>>
    class Multiple : public TypedParam<T, NAMES, true>
    {
        typedef TypedParam<T, NAMES, true> super_t;

    public:
        typedef typename super_t::container_t container_t;
        explicit Multiple(const char* name = "")
            : super_t(DERIVED_BLOCK::getBlockDescriptor(), name, container_t(), &validate, RANGE::minCount(),
                      RANGE::maxCount())
        {
        }
        Multiple(const Multiple&) = default;
        Multiple& operator=(const Multiple& other) = default;
        Multiple& operator=(const container_t& values)
        {
            super_t::set(values);
            return *this;
        }

        static bool validate(const Param* param)
        {
            const std::size_t count = static_cast<const super_t*>(param)->numValidElements();
            return RANGE::minCount() <= count && count <= RANGE::maxCount();
        }
    };

    /// Accepts a value given directly under its name and keeps nothing.
    class Ignored : public Param
    {
    public:
        explicit Ignored(const char* name) : Param(DERIVED_BLOCK::getBlockDescriptor().mCurrentBlockPtr)
        {
            BlockDescriptor& block_descriptor = DERIVED_BLOCK::getBlockDescriptor();
            if (block_descriptor.mInitializationState == BlockDescriptor::INITIALIZING)
            {
                auto descriptor = std::make_shared<ParamDescriptor>();
                descriptor->mParamHandle = block_descriptor.mCurrentBlockPtr->getHandleFromParam(this);
                descriptor->mDeserializeFunc = &deserializeParam;
                descriptor->mMinCount = 0;
                descriptor->mMaxCount = 0x7FFFFFFF;
                BlockDescriptor::addParam(block_descriptor, descriptor, name);
            }
        }
        Ignored(const Ignored&) = default;
        Ignored& operator=(const Ignored&) = default;

        static bool deserializeParam(Param&, Parser&, name_stack_range_t& range, bool)
        {
            return range.first == range.second;
        }
    };
};

/// A block of which at most one Alternative is current.
template <typename DERIVED_BLOCK, typename BASE_BLOCK = BaseBlock> class ChoiceBlock : public BASE_BLOCK
{
    typedef ChoiceBlock<DERIVED_BLOCK, BASE_BLOCK> self_t;

public:
    typedef BASE_BLOCK base_block_t;

    BlockDescriptor& mostDerivedBlockDescriptor() override { return getBlockDescriptor(); }
    const BlockDescriptor& mostDerivedBlockDescriptor() const override { return getBlockDescriptor(); }
    static BlockDescriptor& getBlockDescriptor()
    {
        static BlockDescriptor sBlockDescriptor;
        return sBlockDescriptor;
    }

    /// Merges when the source wins or both have the same choice; the destination takes the
    /// source's choice first.
    bool mergeBlockParam(bool source_provided, bool dst_provided, BlockDescriptor& block_data,
                         const self_t& source, bool overwrite)
    {
        if ((source_provided && (overwrite || !dst_provided)) || mCurChoice == source.mCurChoice)
        {
            if (source.mCurChoice != 0 && source.mCurChoice != mCurChoice)
                paramChanged(*BaseBlock::getParamFromHandle(source.mCurChoice), false);
            return BaseBlock::mergeBlock(block_data, source, overwrite);
        }
        return false;
    }

    void paramChanged(const Param& changed_param, bool user_provided) override
    {
        const param_handle_t changed = BaseBlock::getHandleFromParam(&changed_param);
        if (changed != mCurChoice)
        {
            const param_handle_t previous = mCurChoice;
            mCurChoice = changed;
            if (previous != 0)
            {
                Param* previous_param = BaseBlock::getParamFromHandle(previous);
                previous_param->setProvided(false);
                base_block_t::paramChanged(*previous_param, false);
            }
        }
        if (user_provided)
            base_block_t::paramChanged(changed_param, true);
    }

    /// The current alternative, or none.
    const Param* getCurrentChoice() const
    {
        return mCurChoice ? BaseBlock::getParamFromHandle(mCurChoice) : nullptr;
    }

protected:
    ChoiceBlock() : mCurChoice(0)
    {
        this->mValidated = false;
        this->mIsProvided = false;
        BaseBlock::init(getBlockDescriptor(), base_block_t::getBlockDescriptor(), sizeof(DERIVED_BLOCK));
    }
    ChoiceBlock(const ChoiceBlock&) = default;
    ChoiceBlock& operator=(const ChoiceBlock&) = default;

    template <typename T, typename NAMES = TypeValues<T>> class Alternative : public TypedParam<T, NAMES, false>
    {
        typedef TypedParam<T, NAMES, false> super_t;

    public:
        typedef typename super_t::value_t value_t;
        explicit Alternative(const char* name = "", const value_t& value = defaultValue<value_t>())
            : super_t(DERIVED_BLOCK::getBlockDescriptor(), name, value, nullptr, 0, 1)
        {
            BlockDescriptor& block_descriptor = DERIVED_BLOCK::getBlockDescriptor();
            auto* block = static_cast<self_t*>(block_descriptor.mCurrentBlockPtr);
            if (block_descriptor.mInitializationState == BlockDescriptor::INITIALIZING && block->mCurChoice == 0)
                block->mCurChoice = block->getHandleFromParam(static_cast<const Param*>(this));
        }
        Alternative(const Alternative&) = default;
        Alternative& operator=(const Alternative&) = default;
        Alternative& operator=(const value_t& value)
        {
            super_t::set(value);
            return *this;
        }
        using super_t::operator();
        DERIVED_BLOCK& operator()(const value_t& value)
        {
            super_t::set(value);
            return static_cast<DERIVED_BLOCK&>(Param::enclosingBlock());
        }

        bool isChosen() const
        {
            const auto& block = static_cast<const self_t&>(Param::enclosingBlock());
            return block.getCurrentChoice() == static_cast<const Param*>(this);
        }
        /// Makes this the current alternative, as if it had been set.
        void choose() { Param::enclosingBlock().paramChanged(*this, true); }
    };

private:
    param_handle_t mCurChoice;
};

/// A block whose sub-parameters describe one value of type T (a colour by components, ...).
/// DERIVED supplies updateValueFromBlock() and updateBlockFromValue(bool make_block_authoritative).
template <typename DERIVED, typename T> class CustomParamValue : public Block<DERIVED>
{
public:
    typedef T value_t;
    enum EValueAge
    {
        VALUE_NEEDS_UPDATE = 0,
        VALUE_AUTHORITATIVE = 1,
        BLOCK_AUTHORITATIVE = 2
    };

    CustomParamValue(const T& value = T()) : mValue(value), mValueAge(VALUE_AUTHORITATIVE) {}

    /// The value, recomputed from the sub-parameters when they changed since.
    const T& getValue() const
    {
        (void)validateBlock(false);
        return mValue;
    }
    T& getValue()
    {
        (void)validateBlock(false);
        return mValue;
    }
    void setValue(const T& value)
    {
        mValue = value;
        mValueAge = VALUE_AUTHORITATIVE;
    }
    EValueAge getValueAge() const { return mValueAge; }

    void paramChanged(const Param& changed_param, bool user_provided) override
    {
        if (user_provided)
        {
            this->mValidated = false;
            this->mIsProvided = true;
            mValueAge = VALUE_NEEDS_UPDATE;
        }
    }

    [[nodiscard]] bool validateBlock(bool emit_errors = true) const
    {
        if (mValueAge != VALUE_NEEDS_UPDATE)
            return true;
        if (!BaseBlock::validateBlock(emit_errors))
            return false;
        mValueAge = BLOCK_AUTHORITATIVE;
        const_cast<DERIVED*>(static_cast<const DERIVED*>(this))->updateValueFromBlock();
        return true;
    }

    bool serializeBlock(Parser& parser, name_stack_t& name_stack, predicate_rule_t rule,
                        const BaseBlock* diff_block = nullptr) const
    {
        const DERIVED& self = static_cast<const DERIVED&>(*this);
        if (diff_block)
        {
            const DERIVED& diff = static_cast<const DERIVED&>(*diff_block);
            (void)validateBlock(false);
            (void)diff.validateBlock(false);
            if (ParamCompare<T>::equals(mValue, diff.mValue))
                return false;
        }
        (void)validateBlock(false);
        if (parser.writeTyped(mValue, name_stack))
            return true;
        if (mValueAge != VALUE_AUTHORITATIVE)
            return self.BaseBlock::serializeBlock(parser, name_stack, rule, nullptr);
        DERIVED copy(self);
        copy.updateBlockFromValue(true);
        return copy.BaseBlock::serializeBlock(parser, name_stack, rule, nullptr);
    }

    /// A source whose value was set directly hands over the value; otherwise the sub-parameters
    /// merge, from the destination's value brought into its sub-parameters first.
    bool mergeBlockParam(bool source_provided, bool dst_provided, BlockDescriptor& block_data,
                         const CustomParamValue& source, bool overwrite)
    {
        const bool source_wins = source_provided && (overwrite || !dst_provided);
        if (source_wins && source.mValueAge == VALUE_AUTHORITATIVE)
        {
            setValue(source.mValue);
            return true;
        }
        if (mValueAge == VALUE_AUTHORITATIVE)
            static_cast<DERIVED*>(this)->updateBlockFromValue(dst_provided);
        return BaseBlock::mergeBlock(block_data, source, overwrite);
    }

protected:
    /// For updateValueFromBlock(): stores the value without making it authoritative.
    void updateValue(const T& value) const { mValue = value; }

    mutable T mValue;
    mutable EValueAge mValueAge;
};
} // namespace ZyInitParam

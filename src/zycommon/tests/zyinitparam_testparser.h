// A small parser for the parameter block tests: it reads one text value (or none) and writes each
// value as a "path=value" line, where "+" marks a list element opened by the write.
#pragma once

#include "zyinitparam.h"

#include <optional>
#include <string>
#include <vector>

class ZyTestParamParser : public ZyInitParam::Parser
{
public:
    ZyTestParamParser() : Parser(sReadFuncs, sWriteFuncs, sInspectFuncs)
    {
        if (isReadRegistryEmpty())
        {
            registerParserFuncs<ZyInitParam::Flag>(&readFlag, &writeFlag);
            registerParserFuncs<int>(&readInt, &writeInt);
            registerParserFuncs<std::string>(&readString, &writeString);
            registerParserFuncs<bool>(&readBool, &writeBool);
        }
    }

    /// Offers `value` (none: a bare element) at `path` ("a/b", "" for a list element) to `block`.
    bool submit(ZyInitParam::BaseBlock& block, ZyInitParam::name_stack_t& stack, std::optional<std::string> value,
                bool silent = false)
    {
        mCurrent = std::move(value);
        mStack = &stack;
        return block.submitValue(stack, *this, silent);
    }

    std::string getCurrentElementName() override
    {
        std::string name;
        for (const auto& entry : mStack ? *mStack : ZyInitParam::name_stack_t())
            name += "[" + entry.first + "]";
        return "test" + name;
    }
    std::string getCurrentFileName() override { return {}; }

    std::vector<std::string> mWritten;
    std::optional<std::string> mCurrent;

private:
    static std::string path(ZyInitParam::name_stack_t& stack)
    {
        std::string text;
        for (auto& entry : stack)
        {
            if (!text.empty())
                text += "/";
            text += entry.first.empty() ? (entry.second ? "+" : "_") : entry.first;
            entry.second = false;
        }
        return text;
    }
    static bool readFlag(Parser& parser, void*) { return !static_cast<ZyTestParamParser&>(parser).mCurrent; }
    static bool readInt(Parser& parser, void* out)
    {
        auto& current = static_cast<ZyTestParamParser&>(parser).mCurrent;
        if (!current || current->empty())
            return false;
        std::size_t used = 0;
        try
        {
            *static_cast<int*>(out) = std::stoi(*current, &used);
        }
        catch (...)
        {
            return false;
        }
        return used == current->size();
    }
    static bool readString(Parser& parser, void* out)
    {
        auto& current = static_cast<ZyTestParamParser&>(parser).mCurrent;
        if (!current)
            return false;
        *static_cast<std::string*>(out) = *current;
        return true;
    }
    static bool readBool(Parser& parser, void* out)
    {
        auto& current = static_cast<ZyTestParamParser&>(parser).mCurrent;
        if (!current || (*current != "true" && *current != "false"))
            return false;
        *static_cast<bool*>(out) = *current == "true";
        return true;
    }
    static bool writeFlag(Parser& parser, const void*, ZyInitParam::name_stack_t& stack)
    {
        static_cast<ZyTestParamParser&>(parser).mWritten.push_back(path(stack) + "=");
        return true;
    }
    static bool writeInt(Parser& parser, const void* in, ZyInitParam::name_stack_t& stack)
    {
        static_cast<ZyTestParamParser&>(parser).mWritten.push_back(path(stack) + "=" +
                                                                   std::to_string(*static_cast<const int*>(in)));
        return true;
    }
    static bool writeString(Parser& parser, const void* in, ZyInitParam::name_stack_t& stack)
    {
        static_cast<ZyTestParamParser&>(parser).mWritten.push_back(path(stack) + "=" +
                                                                   *static_cast<const std::string*>(in));
        return true;
    }
    static bool writeBool(Parser& parser, const void* in, ZyInitParam::name_stack_t& stack)
    {
        static_cast<ZyTestParamParser&>(parser).mWritten.push_back(
            path(stack) + "=" + (*static_cast<const bool*>(in) ? "true" : "false"));
        return true;
    }

    const ZyInitParam::name_stack_t* mStack = nullptr;
    static inline parser_read_func_map_t sReadFuncs;
    static inline parser_write_func_map_t sWriteFuncs;
    static inline parser_inspect_func_map_t sInspectFuncs;
};

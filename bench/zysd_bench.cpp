// Reading and writing ZySD in its four serial forms on a generated document of about 1 MiB,
// beside Boost.JSON parsing the same document's JSON text into its own value.
#include "zymemorystream.h"
#include "zysd.h"
#include "zysdjson.h"
#include "zysdserialize.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <sstream>
#include <string>

namespace
{
// Nested maps and arrays of strings, integers, reals, UUIDs, dates and binary blobs. JSON has no
// form for binary data, so its variant of the document leaves the blobs out.
ZySD makeDocument(bool withBinary)
{
    ZySD doc = ZySD::emptyMap();
    ZySD& items = doc["items"];
    items = ZySD::emptyArray();
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 3000; ++i)
    {
        ZySD item = ZySD::emptyMap();
        item["name"] = "item-" + std::to_string(i) + "-" + std::string(8 + next() % 24, static_cast<char>('a' + i % 26));
        item["count"] = static_cast<ZySD::Integer>(next());
        item["weight"] = static_cast<double>(next()) / 7919.0;
        ZyUUID id;
        for (auto& byte : id.mData)
            byte = static_cast<std::uint8_t>(next());
        item["id"] = id;
        item["when"] = ZyDate(1.6e9 + (next() % 100000000));
        if (withBinary)
            item["blob"] = ZySD::Binary(16 + next() % 48, static_cast<std::uint8_t>(i));
        ZySD tags = ZySD::emptyArray();
        for (int t = 0; t < 4; ++t)
            tags.append("tag" + std::to_string(next() % 1000));
        item["tags"] = tags;
        ZySD inner = ZySD::emptyMap();
        inner["x"] = static_cast<ZySD::Integer>(next() % 512);
        inner["y"] = static_cast<double>(next() % 1000) / 8.0;
        inner["flag"] = (next() & 1) != 0;
        item["pos"] = inner;
        items.append(item);
    }
    doc["title"] = "benchmark document";
    return doc;
}

const ZySD& document()
{
    static const ZySD doc = makeDocument(true);
    return doc;
}

const ZySD& jsonDocument()
{
    static const ZySD doc = makeDocument(false);
    return doc;
}

std::string binaryText()
{
    std::ostringstream out;
    (void)ZySDSerialize::toBinary(document(), out);
    return out.str();
}

std::string notationText()
{
    std::ostringstream out;
    out << ZySDOStreamer<ZySDNotationFormatter>(document(), ZySDFormatter::FMT_PLAIN);
    return out.str();
}

std::string xmlText()
{
    std::ostringstream out;
    (void)ZySDSerialize::toXML(document(), out);
    return out.str();
}

std::string jsonText()
{
    return boost::json::serialize(ZysdToJson(jsonDocument()));
}

template <typename Read> void readLoop(benchmark::State& state, const std::string& text, Read read)
{
    for (auto _ : state)
    {
        ZyMemoryStream in(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
        ZySD value;
        const int count = read(in, value);
        if (count <= 0)
        {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

template <typename Write> void writeLoop(benchmark::State& state, std::size_t size, Write write)
{
    for (auto _ : state)
    {
        std::ostringstream out;
        write(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_BinaryRead(benchmark::State& state)
{
    readLoop(state, binaryText(), [](std::istream& in, ZySD& v)
             { return ZySDSerialize::fromBinary(v, in, ZySDSerialize::NO_BYTE_LIMIT); });
}

void BM_BinaryWrite(benchmark::State& state)
{
    writeLoop(state, binaryText().size(), [](std::ostream& out) { (void)ZySDSerialize::toBinary(document(), out); });
}

void BM_NotationRead(benchmark::State& state)
{
    readLoop(state, notationText(), [](std::istream& in, ZySD& v)
             { return ZySDSerialize::fromNotation(v, in, ZySDSerialize::NO_BYTE_LIMIT); });
}

void BM_NotationWrite(benchmark::State& state)
{
    writeLoop(state, notationText().size(),
              [](std::ostream& out) { out << ZySDOStreamer<ZySDNotationFormatter>(document(), ZySDFormatter::FMT_PLAIN); });
}

void BM_XMLRead(benchmark::State& state)
{
    readLoop(state, xmlText(), [](std::istream& in, ZySD& v) { return ZySDSerialize::fromXMLEmbedded(v, in, true); });
}

void BM_XMLWrite(benchmark::State& state)
{
    writeLoop(state, xmlText().size(), [](std::ostream& out) { (void)ZySDSerialize::toXML(document(), out); });
}

void BM_JSONRead(benchmark::State& state)
{
    const std::string text = jsonText();
    for (auto _ : state)
    {
        ZySD value = ZysdFromJson(boost::json::parse(text));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_JSONWrite(benchmark::State& state)
{
    const std::string text = jsonText();
    for (auto _ : state)
    {
        std::string out = boost::json::serialize(ZysdToJson(jsonDocument()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// The yardstick: Boost.JSON parsing the JSON text into its own value.
void BM_BoostJsonParse(benchmark::State& state)
{
    const std::string text = jsonText();
    for (auto _ : state)
    {
        boost::json::value value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
} // namespace

BENCHMARK(BM_BinaryRead);
BENCHMARK(BM_BinaryWrite);
BENCHMARK(BM_NotationRead);
BENCHMARK(BM_NotationWrite);
BENCHMARK(BM_XMLRead);
BENCHMARK(BM_XMLWrite);
BENCHMARK(BM_JSONRead);
BENCHMARK(BM_JSONWrite);
BENCHMARK(BM_BoostJsonParse);

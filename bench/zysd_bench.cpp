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
#include <vector>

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

// The loops stay functions of their own so that an instruction profile can be limited to them.
template <typename Read> [[gnu::noinline]] void readLoop(benchmark::State& state, const std::string& text, Read read)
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

template <typename Write> [[gnu::noinline]] void writeLoop(benchmark::State& state, std::size_t size, Write write)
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

// Runs `body` once per iteration and counts `size` bytes each time.
template <typename Body> [[gnu::noinline]] void bodyLoop(benchmark::State& state, std::size_t size, Body body)
{
    for (auto _ : state)
        body();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// JSON text is Boost.JSON's work; ZySD's part is the conversion. Both JSON runs give Boost.JSON
// the same arena and reused parser as the yardstick below, so that they differ from it by the
// conversion alone.
void BM_JSONRead(benchmark::State& state)
{
    const std::string text = jsonText();
    std::vector<unsigned char> arena(4 * text.size());
    boost::json::parser parser;
    bodyLoop(state, text.size(), [&] {
        boost::json::monotonic_resource resource(arena.data(), arena.size());
        parser.reset(&resource);
        parser.write(text);
        ZySD value = ZysdFromJson(parser.release());
        benchmark::DoNotOptimize(value);
    });
}

void BM_JSONWrite(benchmark::State& state)
{
    const std::string text = jsonText();
    std::vector<unsigned char> arena(4 * text.size());
    bodyLoop(state, text.size(), [&] {
        boost::json::monotonic_resource resource(arena.data(), arena.size());
        boost::json::value json(&resource);
        (void)ZysdToJson(jsonDocument(), json);
        std::string out = boost::json::serialize(json);
        benchmark::DoNotOptimize(out);
    });
}

// The yardstick: Boost.JSON parsing the JSON text into its own value the way a program that
// cares about speed uses it: one parser kept across documents (its internal stack is reused) and
// the value built in a monotonic arena whose first block is reused, so that neither the general
// heap's cost for many small blocks nor the parser's set-up is charged to the library.
void BM_BoostJsonParse(benchmark::State& state)
{
    const std::string text = jsonText();
    std::vector<unsigned char> arena(4 * text.size());
    boost::json::parser parser;
    bodyLoop(state, text.size(), [&] {
        boost::json::monotonic_resource resource(arena.data(), arena.size());
        parser.reset(&resource);
        parser.write(text);
        boost::json::value value = parser.release();
        benchmark::DoNotOptimize(value);
    });
}

// Boost.JSON's one-call parse with the default resource, as the JSON reader above uses it.
void BM_BoostJsonParseDefault(benchmark::State& state)
{
    const std::string text = jsonText();
    bodyLoop(state, text.size(), [&text] {
        boost::json::value value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    });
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
BENCHMARK(BM_BoostJsonParseDefault);

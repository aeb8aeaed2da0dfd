// The message wire path: zero coding and expansion against a plain copy of the same bytes,
// decoding of small and of 1,200-byte zero-coded messages through the template reader, and the
// same messages through the message system's whole receive path to their handlers.
#include "message.h"
#include "zybyteorder.h"
#include "zyapr.h"
#include "zyerror.h"
#include "zyfile.h"
#include "zyquaternion.h"
#include "zyvector3.h"
#include "zymessagestringtable.h"
#include "zymessagetemplateparser.h"
#include "zypacketlayout.h"
#include "zytemplatemessagebuilder.h"
#include "zytemplatemessagereader.h"
#include "zyquaternion.h"
#include "zyuuid.h"
#include "zyvector3.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <memory>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}

// A 1,200-byte body typical of object updates: runs of zeros between short stretches of data.
Bytes makeUpdateLikePacket()
{
    Bytes packet(ZY_PACKET_HEADER_SIZE + 4 + 1200, 0);
    std::uint32_t seed = 777;
    for (std::size_t i = ZY_PACKET_HEADER_SIZE + 4; i < packet.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        packet[i] = (seed >> 24) < 110 ? static_cast<std::uint8_t>(seed >> 8) | 1 : 0;
    }
    packet[ZY_PACKET_HEADER_SIZE] = 0xFF;
    packet[ZY_PACKET_HEADER_SIZE + 1] = 0xFF;
    packet[ZY_PACKET_HEADER_SIZE + 3] = 2;
    return packet;
}

void BM_Memcpy(benchmark::State& state)
{
    const Bytes in = makeUpdateLikePacket();
    Bytes out(MAX_BUFFER_SIZE);
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Memcpy);

void BM_ZeroCodeCompress(benchmark::State& state)
{
    const Bytes in = makeUpdateLikePacket();
    Bytes out(ZY_ZERO_CODE_BUFFER_SIZE);
    std::int32_t coded = 0;
    for (auto _ : state)
    {
        coded = zy_zero_code(in.data(), static_cast<std::int32_t>(in.size()), out.data());
        benchmark::DoNotOptimize(coded);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    state.counters["coded_bytes"] = coded;
}
BENCHMARK(BM_ZeroCodeCompress);

void BM_ZeroCodeExpand(benchmark::State& state)
{
    const Bytes plain = makeUpdateLikePacket();
    Bytes coded(ZY_ZERO_CODE_BUFFER_SIZE);
    coded.resize(static_cast<size_t>(zy_zero_code(plain.data(), static_cast<std::int32_t>(plain.size()), coded.data())));
    coded[0] |= ZY_ZERO_CODE_FLAG;
    Bytes out(MAX_BUFFER_SIZE);
    for (auto _ : state)
    {
        std::int32_t size = 0;
        benchmark::DoNotOptimize(zy_zero_code_expand(coded.data(), static_cast<std::int32_t>(coded.size()), out.data(), size));
        benchmark::ClobberMemory();
    }
    // Measured on the expanded bytes, the same bytes the copy moves.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_ZeroCodeExpand);

const char* kTemplates = "version 2.0\n"
                         "{ Ping High 1 NotTrusted Unencoded { PingID Single { PingID U8 } { OldestUnacked U32 } } }\n"
                         "{ AgentLike High 4 NotTrusted Zerocoded\n"
                         "  { AgentData Single { AgentID ZyUUID } { SessionID ZyUUID } { BodyRotation ZyQuaternion }\n"
                         "    { HeadRotation ZyQuaternion } { State U8 } { CameraCenter ZyVector3 }\n"
                         "    { CameraAtAxis ZyVector3 } { CameraLeftAxis ZyVector3 } { CameraUpAxis ZyVector3 }\n"
                         "    { Far F32 } { ControlFlags U32 } { Flags U8 } } }\n"
                         "{ BigUpdate Low 2 NotTrusted Zerocoded { RegionData Single { RegionHandle U64 } }\n"
                         "  { ObjectData Variable { Data Variable 2 } } }\n";

struct Fixture
{
    Fixture()
    {
        ZyTemplateTokenizer tokens(kTemplates);
        ZyTemplateParser parser(tokens);
        for (auto it = parser.getMessagesBegin(); it != parser.getMessagesEnd(); ++it)
        {
            owned.emplace_back(*it);
            byName[(*it)->mName] = *it;
            byNumber[(*it)->mMessageNumber] = *it;
            (*it)->mHandlerFunc = [](ZyMessageSystem*, void* count) { ++*static_cast<std::int64_t*>(count); };
            (*it)->mUserData = &handled;
        }
    }

    // The packet as it arrives: built, zero-coded when that helps.
    Bytes wire(ZyTemplateMessageBuilder& builder)
    {
        Bytes buffer(MAX_BUFFER_SIZE);
        std::uint32_t length = builder.buildMessage(buffer.data(), MAX_BUFFER_SIZE, 0);
        std::uint8_t* data = buffer.data();
        builder.compressMessage(data, length);
        return Bytes(data, data + length);
    }

    std::vector<std::unique_ptr<ZyMessageTemplate>> owned;
    message_template_name_map_t byName;
    message_template_number_map_t byNumber;
    std::int64_t handled = 0;
};

void decodeLoop(benchmark::State& state, Fixture& fixture, const Bytes& packet)
{
    ZyTemplateMessageReader reader(fixture.byNumber);
    Bytes expanded(MAX_BUFFER_SIZE);
    const ZyHost sender(0x0100007Fu, 13000u);
    for (auto _ : state)
    {
        const std::uint8_t* data = packet.data();
        std::int32_t size = static_cast<std::int32_t>(packet.size());
        if (data[0] & ZY_ZERO_CODE_FLAG)
        {
            std::int32_t out = 0;
            if (zy_zero_code_expand(data, size, expanded.data(), out) != ZCE_EXPANDED)
            {
                state.SkipWithError("expansion failed");
                break;
            }
            data = expanded.data();
            size = out;
        }
        reader.clearMessage();
        if (!reader.validateMessage(data, size, sender) || !reader.readMessage(data, sender))
        {
            state.SkipWithError("decode failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["packet_bytes"] = static_cast<double>(packet.size());
}

void BM_DecodePing(benchmark::State& state)
{
    Fixture fixture;
    ZyTemplateMessageBuilder builder(fixture.byName);
    builder.newMessage(intern("Ping"));
    builder.nextBlock(intern("PingID"));
    builder.addU8(intern("PingID"), 3);
    builder.addU32(intern("OldestUnacked"), 12345);
    decodeLoop(state, fixture, fixture.wire(builder));
}
BENCHMARK(BM_DecodePing);

// An agent-update-sized message: ids, rotations, camera axes and flags in one block.
void buildAgentLike(ZyTemplateMessageBuilder& builder, const char* name)
{
    builder.newMessage(intern(name));
    builder.nextBlock(intern("AgentData"));
    ZyUUID id;
    id.mData[3] = 7;
    builder.addUUID(intern("AgentID"), id);
    builder.addUUID(intern("SessionID"), id);
    builder.addQuat(intern("BodyRotation"), ZyQuaternion(0.f, 0.f, 0.6f, 0.8f));
    builder.addQuat(intern("HeadRotation"), ZyQuaternion(0.f, 0.f, 0.6f, 0.8f));
    builder.addU8(intern("State"), 0);
    for (const char* axis : {"CameraCenter", "CameraAtAxis", "CameraLeftAxis", "CameraUpAxis"})
    {
        builder.addVector3(intern(axis), ZyVector3(128.f, 64.f, 22.f));
    }
    builder.addF32(intern("Far"), 64.f);
    builder.addU32(intern("ControlFlags"), 0);
    builder.addU8(intern("Flags"), 0);
}

void BM_DecodeAgentLike(benchmark::State& state)
{
    Fixture fixture;
    ZyTemplateMessageBuilder builder(fixture.byName);
    buildAgentLike(builder, "AgentLike");
    decodeLoop(state, fixture, fixture.wire(builder));
}
BENCHMARK(BM_DecodeAgentLike);

void BM_DecodeZeroCoded1200(benchmark::State& state)
{
    Fixture fixture;
    ZyTemplateMessageBuilder builder(fixture.byName);
    builder.newMessage(intern("BigUpdate"));
    builder.nextBlock(intern("RegionData"));
    builder.addU64(intern("RegionHandle"), 0x0003E8000003E800ull);
    const Bytes updateLike = makeUpdateLikePacket();
    // Ten objects of 110 bytes each, with zero runs: about 1,200 bytes before coding.
    for (int i = 0; i < 10; ++i)
    {
        builder.nextBlock(intern("ObjectData"));
        builder.addBinaryData(intern("Data"), updateLike.data() + 10 + 110 * i, 110);
    }
    Bytes plain(MAX_BUFFER_SIZE);
    plain.resize(builder.buildMessage(plain.data(), MAX_BUFFER_SIZE, 0));
    state.counters["plain_bytes"] = static_cast<double>(plain.size());
    decodeLoop(state, fixture, fixture.wire(builder));
}
BENCHMARK(BM_DecodeZeroCoded1200);
} // namespace

// ---------------------------------------------------------------------------------------------
// The whole receive path of the message system: datagrams sent over loopback to its socket are
// read from the packet ring, checked against their circuit, expanded, validated, decoded and
// handed to their handler by checkMessages; each batch ends with the acknowledgement step, as a
// frame does. Sending the batch is not timed. The dispatch cases leave the socket out too: the
// batch is drained into the packet ring before the clock runs.

namespace
{
const std::string kBenchMessages = "\n{ BenchAgentLike High 200 NotTrusted Zerocoded\n"
                                   "  { AgentData Single { AgentID ZyUUID } { SessionID ZyUUID }\n"
                                   "    { BodyRotation ZyQuaternion } { HeadRotation ZyQuaternion } { State U8 }\n"
                                   "    { CameraCenter ZyVector3 } { CameraAtAxis ZyVector3 }\n"
                                   "    { CameraLeftAxis ZyVector3 } { CameraUpAxis ZyVector3 }\n"
                                   "    { Far F32 } { ControlFlags U32 } { Flags U8 } } }\n"
                                   "{ BenchBigUpdate Low 300 NotTrusted Zerocoded\n"
                                   "  { RegionData Single { RegionHandle U64 } }\n"
                                   "  { ObjectData Variable { Data Variable 2 } } }\n";

constexpr int kBatch = 256;

class ReceivePathFixture
{
public:
    ReceivePathFixture()
    {
        ZyError::setDefaultLevel(ZyError::LEVEL_WARN);
        std::string contents = ZyFile::getContents(std::string(ZY_SOURCE_ROOT) +
                                                   "data/app_settings/message_template.msg");
        const char* tmp = std::getenv("TMPDIR");
        mTemplatePath = std::string(tmp ? tmp : "/tmp") + "/zymessage_bench_" + std::to_string(getpid()) + ".msg";
        std::ofstream(mTemplatePath) << contents << kBenchMessages;
        zy_init_apr();
        mOk = start_messaging_system(mTemplatePath, 0, 1, 0, 0, false, "", nullptr, true, 5.f, 100.f);
        mSystem = gMessageSystem;
        // Counts and times of receive passes stay out of the measurement's log.
        mSystem->setMaxMessageCounts(-1);
        mSystem->setMaxMessageTime(-1.f);

        mSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        socklen_t length = sizeof(local);
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&local), &length);
        mSystem->enableCircuit(ZyHost(local.sin_addr.s_addr, ntohs(local.sin_port)), false);
        mTarget.sin_family = AF_INET;
        mTarget.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mTarget.sin_port = htons(static_cast<uint16_t>(mSystem->getListenPort()));

        for (const char* name : {"StartPingCheck", "BenchAgentLike", "BenchBigUpdate"})
        {
            mSystem->setHandlerFunc(name, [](ZyMessageSystem*, void* count) { ++*static_cast<int64_t*>(count); },
                                    &mHandled);
        }
    }
    ~ReceivePathFixture()
    {
        close(mSocket);
        end_messaging_system(false);
        std::remove(mTemplatePath.c_str());
    }

    bool ok() const { return mOk; }
    ZyMessageSystem* system() { return mSystem; }

    /// The datagram of a message built with the system's own template builder.
    Bytes wire(const std::function<void(ZyTemplateMessageBuilder&)>& fill)
    {
        ZyTemplateMessageBuilder builder(mSystem->getTemplatesByName());
        fill(builder);
        Bytes buffer(MAX_BUFFER_SIZE);
        std::uint32_t length = builder.buildMessage(buffer.data(), MAX_BUFFER_SIZE, 0);
        std::uint8_t* data = buffer.data();
        builder.compressMessage(data, length);
        return Bytes(data, data + length);
    }

    /// Sends one batch, numbered on from the last one; not timed.
    void sendBatch(Bytes& packet)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            zybyteorder::storeBE<std::uint32_t>(packet.data() + PHL_PACKET_ID, ++mSequence);
            sendto(mSocket, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&mTarget), sizeof(mTarget));
        }
    }

    /// Moves the waiting batch from the socket into the packet ring; not timed.
    bool bufferBatch() { return mSystem->drainUdpSocket() == kBatch; }

    /// Receives and dispatches until the batch has reached its handler, then one ack step.
    bool receiveBatch()
    {
        const int64_t target = mHandled + kBatch;
        LockMessageChecker checker(mSystem);
        int idle = 0;
        while (mHandled < target && idle < 1000000)
        {
            if (!mSystem->checkMessages(checker))
            {
                ++idle;
            }
        }
        mSystem->processAcks(checker, 0.f);
        return mHandled == target;
    }

private:
    std::string mTemplatePath;
    bool mOk = false;
    ZyMessageSystem* mSystem = nullptr;
    int mSocket = -1;
    sockaddr_in mTarget{};
    std::uint32_t mSequence = 0;
    int64_t mHandled = 0;
};

void receivePathLoop(benchmark::State& state, ReceivePathFixture& fixture, Bytes packet)
{
    if (!fixture.ok())
    {
        state.SkipWithError("message system did not start");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.sendBatch(packet);
        state.ResumeTiming();
        if (!fixture.receiveBatch())
        {
            state.SkipWithError("a batch did not reach its handler");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["packet_bytes"] = static_cast<double>(packet.size());
}

// Decode and dispatch proper: the batch already waits in the packet ring (sent and drained from
// the socket untimed), so the time is checkMessages through the reader to the handler.
void dispatchLoop(benchmark::State& state, ReceivePathFixture& fixture, Bytes packet)
{
    if (!fixture.ok())
    {
        state.SkipWithError("message system did not start");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.sendBatch(packet);
        const bool buffered = fixture.bufferBatch();
        state.ResumeTiming();
        if (!buffered)
        {
            state.SkipWithError("a batch did not reach the packet ring whole");
            break;
        }
        if (!fixture.receiveBatch())
        {
            state.SkipWithError("a batch did not reach its handler");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["packet_bytes"] = static_cast<double>(packet.size());
}

Bytes pingWire(ReceivePathFixture& fixture)
{
    return fixture.wire(
        [](ZyTemplateMessageBuilder& builder)
        {
            builder.newMessage(intern("StartPingCheck"));
            builder.nextBlock(intern("PingID"));
            builder.addU8(intern("PingID"), 3);
            builder.addU32(intern("OldestUnacked"), 0);
        });
}

Bytes agentLikeWire(ReceivePathFixture& fixture)
{
    return fixture.wire(
        [](ZyTemplateMessageBuilder& builder)
        {
            buildAgentLike(builder, "BenchAgentLike");
        });
}
} // namespace

void BM_DispatchBufferedPing(benchmark::State& state)
{
    ReceivePathFixture fixture;
    dispatchLoop(state, fixture, pingWire(fixture));
}
BENCHMARK(BM_DispatchBufferedPing);

void BM_DispatchBufferedAgentLike(benchmark::State& state)
{
    ReceivePathFixture fixture;
    dispatchLoop(state, fixture, agentLikeWire(fixture));
}
BENCHMARK(BM_DispatchBufferedAgentLike);

void BM_ReceivePathPing(benchmark::State& state)
{
    ReceivePathFixture fixture;
    receivePathLoop(state, fixture, pingWire(fixture));
}
BENCHMARK(BM_ReceivePathPing);

void BM_ReceivePathAgentLike(benchmark::State& state)
{
    ReceivePathFixture fixture;
    receivePathLoop(state, fixture, agentLikeWire(fixture));
}
BENCHMARK(BM_ReceivePathAgentLike);

void BM_ReceivePathZeroCoded1200(benchmark::State& state)
{
    ReceivePathFixture fixture;
    const Bytes updateLike = makeUpdateLikePacket();
    Bytes packet = fixture.wire(
        [&](ZyTemplateMessageBuilder& builder)
        {
            builder.newMessage(intern("BenchBigUpdate"));
            builder.nextBlock(intern("RegionData"));
            builder.addU64(intern("RegionHandle"), 0x0003E8000003E800ull);
            for (int i = 0; i < 10; ++i)
            {
                builder.nextBlock(intern("ObjectData"));
                builder.addBinaryData(intern("Data"), updateLike.data() + 10 + 110 * i, 110);
            }
        });
    receivePathLoop(state, fixture, packet);
}
BENCHMARK(BM_ReceivePathZeroCoded1200);

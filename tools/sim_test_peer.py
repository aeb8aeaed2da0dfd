#!/usr/bin/env python3
"""A small simulator-side peer for tests of the viewer's UDP message system.

It reads the same message template file as the viewer, listens on 127.0.0.1 and speaks the wire
format: it accepts "UseCircuitCode", acknowledges reliable packets (as "PacketAck" messages or
appended to its own packets), answers "StartPingCheck", keeps its own sequence numbers, and can be
told to misbehave. A test drives it through lines on stdin, one command a line, and reads exactly
one reply line on stdout per command ("OK ..." or "ERR ..."). Its first line on stdout is
"PORT <n>", the UDP port it listens on.

Usage: sim_test_peer.py [--template PATH] [--port N] [--silent] [--no-acks] [--ack-mode MODE]

Commands (words separated by blanks; JSON arguments are the rest of the line):
  PING                          -> OK PONG
  TARGET <ip> <port>            where SEND and friends go (default: the last sender heard)
  SET <option> <value>          options below
  RECEIVED [name]               -> OK <count of valid messages received (of that name)>
  LAST <name>                   -> OK <JSON of the last such message> (ERR when none)
  MESSAGES                      -> OK <JSON list of the names received, in order>
  EVENTS                        -> OK <JSON counters: duplicates, malformed, unknown, ...>
  CLEAR                         forget what was received
  SEND <name> <flags> <json>    build and send a message; flags is a word of letters or "-":
                                r reliable, z zero-code when shorter; -> OK <sequence number>.
                                JSON: {"Block": {"Var": value}} or {"Block": [{...}, ...]};
                                missing fields are zero. Any template may be sent, so a message
                                marked Trusted goes out on whatever circuit this is.
  RESEND <seq> <flagmode>       send a packet sent before again, same sequence number;
                                flagmode "flag" sets the resent flag, "noflag" leaves it off
  SKIP <n>                      the next sequence number jumps by n (a gap the viewer sees)
  FLUSH                         send pending acknowledgements now as "PacketAck"
  UNACKED                       -> OK <JSON list of the peer's reliable ids not yet acknowledged>
  RAW <hex>                     send these bytes as one datagram
  SHORT <n>                     send a datagram of n bytes (header bytes, no message)
  UNKNOWN                       send a message number the template does not have
  ZEROBOMB                      send a zero-coded packet that expands past 8192 bytes
  BADACKS                       send a packet whose appended-ack count runs past its start
  QUIT                          -> OK BYE, then exit
Options of SET: acks on|off (acknowledge reliable packets at all), ackmode packetack|append
(PacketAck at once, or ride on the peer's next packet), pings on|off (answer StartPingCheck),
silent on|off (read and record everything, send nothing), circuit open|closed (accept packets
only after UseCircuitCode when closed; starts open).
"""
import argparse
import json
import os
import re
import socket
import struct
import sys
import threading
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_TEMPLATE = os.path.join(ROOT, "data", "app_settings", "message_template.msg")

FLAG_ZEROCODED = 0x80
FLAG_RELIABLE = 0x40
FLAG_RESENT = 0x20
FLAG_ACKS = 0x10
MAX_PACKET = 8192
MAX_ACKS_PER_PACKET_ACK = 251

FIXED_SIZES = {
    "U8": 1, "U16": 2, "U32": 4, "U64": 8, "S8": 1, "S16": 2, "S32": 4, "S64": 8,
    "F32": 4, "F64": 8, "ZyVector3": 12, "ZyVector3d": 24, "ZyVector4": 16, "ZyQuaternion": 12,
    "ZyUUID": 16, "BOOL": 1, "IPADDR": 4, "IPPORT": 2,
}
INT_FORMATS = {"U8": "<B", "U16": "<H", "U32": "<I", "U64": "<Q",
               "S8": "<b", "S16": "<h", "S32": "<i", "S64": "<q"}


class Template:
    def __init__(self, name, frequency, number, trusted, zerocoded, blocks):
        self.name = name
        self.frequency = frequency
        self.number = number  # the full number: 0xFFnn for Medium, 0xFFFFnnnn for Low and Fixed
        self.trusted = trusted
        self.zerocoded = zerocoded
        self.blocks = blocks  # [(block name, kind, count, [(variable, type, size)])]

    def encode_number(self):
        if self.frequency == "High":
            return bytes([self.number & 0xFF])
        if self.frequency == "Medium":
            return bytes([0xFF, self.number & 0xFF])
        return bytes([0xFF, 0xFF]) + struct.pack(">H", self.number & 0xFFFF)


def parse_templates(text):
    """The template file: comments, a version line, then one braced entry per message."""
    text = re.sub(r"//[^\n]*", "", text)
    tokens = re.findall(r"[{}]|[^\s{}]+", text)
    pos = 0
    templates = []

    def take():
        nonlocal pos
        if pos >= len(tokens):
            raise ValueError("template file ends early")
        pos += 1
        return tokens[pos - 1]

    while pos < len(tokens):
        token = take()
        if token == "version":
            take()
            continue
        if token != "{":
            raise ValueError("unexpected %r in the template file" % token)
        name, frequency, number_text = take(), take(), take()
        number = int(number_text, 0)
        if frequency == "Medium":
            number |= 0xFF00
        elif frequency in ("Low", "Fixed"):
            number |= 0xFFFF0000
        trusted = take() == "Trusted"
        zerocoded = take() == "Zerocoded"
        blocks = []
        while True:
            token = take()
            if token == "}":
                break
            if token != "{":
                continue  # a deprecation word
            block_name, kind = take(), take()
            count = 1
            if kind == "Multiple":
                count = int(take())
            variables = []
            while True:
                token = take()
                if token == "}":
                    break
                assert token == "{"
                var_name, var_type = take(), take()
                size = FIXED_SIZES.get(var_type, 0)
                if var_type in ("Fixed", "Variable"):
                    size = int(take())
                take()  # "}"
                variables.append((var_name, var_type, size))
            blocks.append((block_name, kind, count, variables))
        templates.append(Template(name, frequency, number, trusted, zerocoded, blocks))
    return templates


def zero_encode(body):
    out = bytearray()
    run = 0
    for b in body:
        if b == 0:
            run += 1
            if run == 255:
                out += b"\x00\xff"
                run = 0
            continue
        if run:
            out += bytes([0, run])
            run = 0
        out.append(b)
    if run:
        out += bytes([0, run])
    return bytes(out)


def zero_decode(body):
    """A zero, then count bytes: each count byte of 0 adds 256 zeros, the first other one c
    adds c - 1 more, so a zero with k zero counts and then c stands for 256 k + c zeros."""
    out = bytearray()
    i = 0
    while i < len(body):
        b = body[i]
        i += 1
        if b != 0:
            out.append(b)
        else:
            out.append(0)
            while i < len(body):
                count = body[i]
                i += 1
                if count == 0:
                    out += bytes(256)
                else:
                    out += bytes(count - 1)
                    break
        if len(out) > MAX_PACKET:
            raise ValueError("zero-coded body expands past %d bytes" % MAX_PACKET)
    return bytes(out)


def encode_value(var_type, size, value):
    if var_type in INT_FORMATS:
        return struct.pack(INT_FORMATS[var_type], int(value or 0))
    if var_type == "F32":
        return struct.pack("<f", float(value or 0))
    if var_type == "F64":
        return struct.pack("<d", float(value or 0))
    if var_type == "BOOL":
        return bytes([1 if value else 0])
    if var_type in ("ZyVector3", "ZyVector4", "ZyQuaternion"):
        values = list(value or [])
        n = {"ZyVector3": 3, "ZyVector4": 4, "ZyQuaternion": 3}[var_type]
        values = (values + [0.0] * n)[:n]
        return struct.pack("<%df" % n, *values)
    if var_type == "ZyVector3d":
        values = (list(value or []) + [0.0] * 3)[:3]
        return struct.pack("<3d", *values)
    if var_type == "ZyUUID":
        return uuid.UUID(value).bytes if value else bytes(16)
    if var_type == "IPADDR":
        return socket.inet_aton(value or "0.0.0.0")
    if var_type == "IPPORT":
        return struct.pack(">H", int(value or 0))
    if var_type == "Fixed":
        data = bytes.fromhex(value) if value else b""
        return (data + bytes(size))[:size]
    if var_type == "Variable":
        if isinstance(value, dict) and "hex" in value:
            data = bytes.fromhex(value["hex"])
        else:
            data = (value or "").encode("utf-8")
        width = {1: "<B", 2: "<H", 4: "<I"}[size]
        return struct.pack(width, len(data)) + data
    raise ValueError("unknown type %s" % var_type)


def decode_value(var_type, size, data, pos):
    """Returns (value, new position); raises ValueError when the data runs out."""
    if var_type == "Variable":
        width = {1: "<B", 2: "<H", 4: "<I"}[size]
        if pos + size > len(data):
            raise ValueError("length prefix runs past the packet")
        (length,) = struct.unpack_from(width, data, pos)
        pos += size
        if pos + length > len(data):
            raise ValueError("variable field runs past the packet")
        raw = data[pos:pos + length]
        try:
            text = raw.decode("utf-8")
            value = text if "\x00" not in text else {"hex": raw.hex()}
        except UnicodeDecodeError:
            value = {"hex": raw.hex()}
        return value, pos + length
    n = size if var_type == "Fixed" else FIXED_SIZES[var_type]
    if pos + n > len(data):
        raise ValueError("field %s runs past the packet" % var_type)
    raw = data[pos:pos + n]
    pos += n
    if var_type in INT_FORMATS:
        return struct.unpack(INT_FORMATS[var_type], raw)[0], pos
    if var_type == "F32":
        return struct.unpack("<f", raw)[0], pos
    if var_type == "F64":
        return struct.unpack("<d", raw)[0], pos
    if var_type == "BOOL":
        return raw[0] != 0, pos
    if var_type in ("ZyVector3", "ZyQuaternion"):
        return list(struct.unpack("<3f", raw)), pos
    if var_type == "ZyVector4":
        return list(struct.unpack("<4f", raw)), pos
    if var_type == "ZyVector3d":
        return list(struct.unpack("<3d", raw)), pos
    if var_type == "ZyUUID":
        return str(uuid.UUID(bytes=raw)), pos
    if var_type == "IPADDR":
        return socket.inet_ntoa(raw), pos
    if var_type == "IPPORT":
        return struct.unpack(">H", raw)[0], pos
    return raw.hex(), pos  # Fixed


def encode_body(template, fields):
    out = bytearray()
    for block_name, kind, count, variables in template.blocks:
        given = fields.get(block_name, [])
        instances = given if isinstance(given, list) else [given]
        if kind == "Single":
            instances = (instances + [{}])[:1]
        elif kind == "Multiple":
            instances = (instances + [{}] * count)[:count]
        else:
            if len(instances) > 255:
                raise ValueError("more than 255 instances of %s" % block_name)
            out.append(len(instances))
        for instance in instances:
            for var_name, var_type, size in variables:
                out += encode_value(var_type, size, instance.get(var_name))
    return bytes(out)


def decode_body(template, body):
    fields = {}
    pos = 0
    for block_name, kind, count, variables in template.blocks:
        if kind == "Variable":
            if pos >= len(body):
                raise ValueError("block count of %s runs past the packet" % block_name)
            count = body[pos]
            pos += 1
        elif kind == "Single":
            count = 1
        instances = []
        for _ in range(count):
            instance = {}
            for var_name, var_type, size in variables:
                instance[var_name], pos = decode_value(var_type, size, body, pos)
            instances.append(instance)
        fields[block_name] = instances
    return fields


class Peer:
    def __init__(self, templates, port, silent, acks, ack_mode):
        self.by_name = {t.name: t for t in templates}
        self.by_number = {t.number: t for t in templates}
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.sock.settimeout(0.05)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.running = True
        self.target = None
        self.out_seq = 0
        self.sent = {}  # sequence number -> datagram bytes as first sent
        self.unacked = set()  # our reliable ids the viewer has not acknowledged
        self.pending_acks = []
        self.seen_reliable = set()
        self.received = []  # decoded messages, in order
        self.events = {"datagrams": 0, "duplicates": 0, "malformed": 0, "unknown": 0,
                       "short": 0, "acks_received": 0, "refused_closed": 0}
        self.options = {"acks": acks, "ackmode": ack_mode, "pings": True, "silent": silent,
                        "circuit": "open"}
        self.thread = threading.Thread(target=self.receive_loop, daemon=True)
        self.thread.start()

    # --- sending -------------------------------------------------------------------------

    def next_seq(self):
        self.out_seq = (self.out_seq + 1) & 0xFFFFFF
        return self.out_seq

    def send_datagram(self, data):
        if self.options["silent"] or self.target is None:
            return
        self.sock.sendto(data, self.target)

    def build(self, name, fields, reliable=False, zerocode=False, append_acks=True):
        template = self.by_name[name]
        seq = self.next_seq()
        flags = FLAG_RELIABLE if reliable else 0
        payload = template.encode_number() + encode_body(template, fields)
        if zerocode or template.zerocoded:
            coded = zero_encode(payload)
            if len(coded) < len(payload):
                payload = coded
                flags |= FLAG_ZEROCODED
        packet = bytearray([flags]) + struct.pack(">I", seq) + b"\x00" + payload
        if reliable:
            self.sent[seq] = bytes(packet)
            self.unacked.add(seq)
        if append_acks and name != "PacketAck" and self.pending_acks:
            ids = self.pending_acks[:250]
            del self.pending_acks[:250]
            packet[0] |= FLAG_ACKS
            for ack in ids:
                packet += struct.pack(">I", ack)
            packet.append(len(ids))
        return seq, bytes(packet)

    def send_message(self, name, fields, reliable=False, zerocode=False):
        seq, packet = self.build(name, fields, reliable, zerocode)
        self.send_datagram(packet)
        return seq

    def flush_acks(self):
        while self.pending_acks:
            ids = self.pending_acks[:MAX_ACKS_PER_PACKET_ACK]
            del self.pending_acks[:MAX_ACKS_PER_PACKET_ACK]
            self.send_message("PacketAck", {"Packets": [{"ID": i} for i in ids]})

    # --- receiving -----------------------------------------------------------------------

    def receive_loop(self):
        while self.running:
            try:
                data, sender = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            with self.lock:
                try:
                    self.handle(data, sender)
                except Exception as error:  # a bad datagram must not end the peer
                    self.events["malformed"] += 1
                    self.events["last_error"] = str(error)

    def handle(self, data, sender):
        self.events["datagrams"] += 1
        if self.target is None:
            self.target = sender
        if len(data) < 7:
            self.events["short"] += 1
            return
        flags = data[0]
        (seq,) = struct.unpack_from(">I", data, 1)
        end = len(data)
        acks = []
        if flags & FLAG_ACKS:
            count = data[-1]
            if 4 * count + 1 > end - 7:
                self.events["malformed"] += 1
                return
            for k in range(count):
                (ack,) = struct.unpack_from(">I", data, end - 1 - 4 * (k + 1))
                acks.append(ack)
            end -= 4 * count + 1
        for ack in acks:
            self.acknowledge(ack)
        extra = data[5]
        payload = data[6:end]
        if flags & FLAG_ZEROCODED:
            payload = zero_decode(payload)
        number, pos = self.read_number(payload)
        template = self.by_number.get(number)
        if template is None:
            self.events["unknown"] += 1
            return
        body = payload[pos + extra:]
        fields = decode_body(template, body)
        reliable = bool(flags & FLAG_RELIABLE)
        if self.options["circuit"] == "closed" and template.name != "UseCircuitCode":
            self.events["refused_closed"] += 1
            return
        if reliable:
            if seq in self.seen_reliable:
                self.events["duplicates"] += 1
                self.queue_ack(seq)
                return
            self.seen_reliable.add(seq)
        record = {"name": template.name, "seq": seq, "flags": flags, "acks": acks, "fields": fields,
                  "sender": [sender[0], sender[1]]}
        self.received.append(record)
        if template.name == "UseCircuitCode":
            self.options["circuit"] = "open"
            self.target = sender
        if template.name == "PacketAck":
            for instance in fields.get("Packets", []):
                self.acknowledge(instance["ID"])
        if template.name == "StartPingCheck" and self.options["pings"]:
            ping_id = fields["PingID"][0]["PingID"]
            self.send_message("CompletePingCheck", {"PingID": {"PingID": ping_id}})
        if reliable:
            self.queue_ack(seq)

    def read_number(self, payload):
        if len(payload) < 1:
            raise ValueError("no message number")
        if payload[0] != 0xFF:
            return payload[0], 1
        if len(payload) < 2:
            raise ValueError("medium number cut short")
        if payload[1] != 0xFF:
            return 0xFF00 | payload[1], 2
        if len(payload) < 4:
            raise ValueError("low number cut short")
        return 0xFFFF0000 | struct.unpack_from(">H", payload, 2)[0], 4

    def acknowledge(self, seq):
        self.events["acks_received"] += 1
        self.unacked.discard(seq)

    def queue_ack(self, seq):
        if not self.options["acks"]:
            return
        self.pending_acks.append(seq)
        if self.options["ackmode"] == "packetack":
            self.flush_acks()

    # --- control -------------------------------------------------------------------------

    def command(self, line):
        words = line.split(None, 3)
        if not words:
            return "ERR empty command"
        verb = words[0].upper()
        with self.lock:
            return self.run(verb, words, line)

    def run(self, verb, words, line):
        if verb == "PING":
            return "OK PONG"
        if verb == "TARGET":
            self.target = (words[1], int(words[2]))
            return "OK"
        if verb == "SET":
            option, value = words[1], words[2]
            if option not in self.options:
                return "ERR unknown option %s" % option
            if option in ("acks", "pings", "silent"):
                self.options[option] = value == "on"
            else:
                self.options[option] = value
            return "OK"
        if verb == "RECEIVED":
            name = words[1] if len(words) > 1 else None
            return "OK %d" % sum(1 for r in self.received if name is None or r["name"] == name)
        if verb == "LAST":
            for record in reversed(self.received):
                if record["name"] == words[1]:
                    return "OK " + json.dumps(record)
            return "ERR none"
        if verb == "MESSAGES":
            return "OK " + json.dumps([r["name"] for r in self.received])
        if verb == "EVENTS":
            return "OK " + json.dumps(self.events)
        if verb == "CLEAR":
            self.received.clear()
            return "OK"
        if verb == "SEND":
            parts = line.split(None, 3)
            name, flag_word = parts[1], parts[2]
            fields = json.loads(parts[3]) if len(parts) > 3 else {}
            if name not in self.by_name:
                return "ERR unknown message %s" % name
            seq = self.send_message(name, fields, "r" in flag_word, "z" in flag_word)
            return "OK %d" % seq
        if verb == "RESEND":
            seq = int(words[1])
            if seq not in self.sent:
                return "ERR never sent %d" % seq
            packet = bytearray(self.sent[seq])
            if words[2] == "flag":
                packet[0] |= FLAG_RESENT
            self.send_datagram(bytes(packet))
            return "OK"
        if verb == "SKIP":
            self.out_seq = (self.out_seq + int(words[1])) & 0xFFFFFF
            return "OK"
        if verb == "FLUSH":
            self.flush_acks()
            return "OK"
        if verb == "UNACKED":
            return "OK " + json.dumps(sorted(self.unacked))
        if verb == "RAW":
            self.send_datagram(bytes.fromhex(words[1]))
            return "OK"
        if verb == "SHORT":
            n = int(words[1])
            self.send_datagram((bytes([0]) + struct.pack(">I", self.next_seq()) + b"\x00")[:n])
            return "OK"
        if verb == "UNKNOWN":
            number = 0xFFFF0000
            while number in self.by_number:
                number += 1
            packet = bytes([0]) + struct.pack(">I", self.next_seq()) + b"\x00" + b"\xff\xff" + \
                struct.pack(">H", number & 0xFFFF) + b"\x00" * 8
            self.send_datagram(packet)
            return "OK %d" % number
        if verb == "ZEROBOMB":
            # A zero and then count bytes of 0: 256 zeros each, well past 8192 bytes.
            packet = bytes([FLAG_ZEROCODED]) + struct.pack(">I", self.next_seq()) + b"\x00" + \
                b"\x01" + b"\x00" * 80
            self.send_datagram(packet)
            return "OK"
        if verb == "BADACKS":
            template = self.by_name["CompletePingCheck"]
            packet = bytes([FLAG_ACKS]) + struct.pack(">I", self.next_seq()) + b"\x00" + \
                template.encode_number() + b"\x01" + bytes([200])
            self.send_datagram(packet)
            return "OK"
        if verb == "QUIT":
            self.running = False
            return "OK BYE"
        return "ERR unknown command %s" % verb


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--template", default=DEFAULT_TEMPLATE)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--no-acks", action="store_true")
    parser.add_argument("--ack-mode", choices=("packetack", "append"), default="packetack")
    args = parser.parse_args()
    with open(args.template, encoding="utf-8") as f:
        templates = parse_templates(f.read())
    peer = Peer(templates, args.port, args.silent, not args.no_acks, args.ack_mode)
    print("PORT %d" % peer.port, flush=True)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = peer.command(line)
        except Exception as error:  # a bad command is reported, never fatal
            reply = "ERR %s" % str(error).replace("\n", " ")
        print(reply, flush=True)
        if reply == "OK BYE":
            break
    peer.running = False
    peer.thread.join(1.0)
    peer.sock.close()


if __name__ == "__main__":
    main()

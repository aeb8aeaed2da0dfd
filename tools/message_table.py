#!/usr/bin/env python3
"""The one table of the messages the viewer knows; writes data/app_settings/message_template.msg.

Numbers are stable: a message keeps its number for ever, new messages take new ones.
Usage: message_table.py            rewrite the file in the repository
       message_table.py --stdout   print what the file must hold
"""
import os
import sys

# (name, frequency, number, trust, encoding, [(block, kind, [(variable, type), ...]), ...])
# kind is "Single", "Variable" or ("Multiple", n); type is a template type keyword.
MESSAGES = [
    ("StartPingCheck", "High", 1, "NotTrusted", "Unencoded", [
        ("PingID", "Single", [("PingID", "U8"), ("OldestUnacked", "U32")]),
    ]),
    ("CompletePingCheck", "High", 2, "NotTrusted", "Unencoded", [
        ("PingID", "Single", [("PingID", "U8")]),
    ]),
    ("AddCircuitCode", "Low", 2, "Trusted", "Unencoded", [
        ("CircuitCode", "Single", [("Code", "U32"), ("SessionID", "ZyUUID")]),
    ]),
    ("UseCircuitCode", "Low", 3, "NotTrusted", "Unencoded", [
        ("CircuitCode", "Single", [("Code", "U32"), ("SessionID", "ZyUUID"), ("ID", "ZyUUID")]),
    ]),
    ("CreateTrustedCircuit", "Low", 4, "NotTrusted", "Unencoded", [
        ("DataBlock", "Single", [("EndPointID", "ZyUUID"), ("Digest", "Fixed 32")]),
    ]),
    ("DenyTrustedCircuit", "Low", 5, "NotTrusted", "Unencoded", [
        ("DataBlock", "Single", [("EndPointID", "ZyUUID")]),
    ]),
    ("RequestTrustedCircuit", "Low", 6, "Trusted", "Unencoded", []),
    ("Error", "Low", 7, "NotTrusted", "Zerocoded", [
        ("AgentData", "Single", [("AgentID", "ZyUUID")]),
        ("Data", "Single", [("Code", "S32"), ("Token", "Variable 1"), ("ID", "ZyUUID"),
                            ("System", "Variable 1"), ("Message", "Variable 2"),
                            ("Data", "Variable 2")]),
    ]),
    ("GenericMessage", "Low", 8, "NotTrusted", "Zerocoded", [
        ("AgentData", "Single", [("AgentID", "ZyUUID"), ("SessionID", "ZyUUID"),
                                 ("TransactionID", "ZyUUID")]),
        ("MethodData", "Single", [("Method", "Variable 1"), ("Invoice", "ZyUUID")]),
        ("ParamList", "Variable", [("Parameter", "Variable 1")]),
    ]),
    ("LargeGenericMessage", "Low", 9, "NotTrusted", "Zerocoded", [
        ("AgentData", "Single", [("AgentID", "ZyUUID"), ("SessionID", "ZyUUID"),
                                 ("TransactionID", "ZyUUID")]),
        ("MethodData", "Single", [("Method", "Variable 1"), ("Invoice", "ZyUUID")]),
        ("ParamList", "Variable", [("Parameter", "Variable 2")]),
    ]),
    ("GenericStreamingMessage", "Low", 10, "NotTrusted", "Unencoded", [
        ("MethodData", "Single", [("Method", "U16")]),
        ("DataBlock", "Single", [("Data", "Variable 2")]),
    ]),
    ("ImprovedInstantMessage", "Low", 11, "NotTrusted", "Zerocoded", [
        ("AgentData", "Single", [("AgentID", "ZyUUID"), ("SessionID", "ZyUUID")]),
        ("MessageBlock", "Single", [
            ("FromGroup", "BOOL"), ("ToAgentID", "ZyUUID"), ("ParentEstateID", "U32"),
            ("RegionID", "ZyUUID"), ("Position", "ZyVector3"), ("Offline", "U8"),
            ("Dialog", "U8"), ("ID", "ZyUUID"), ("Timestamp", "U32"),
            ("FromAgentName", "Variable 1"), ("Message", "Variable 2"),
            ("BinaryBucket", "Variable 2")]),
    ]),
    ("PacketAck", "Fixed", 0xFFFFFFFB, "NotTrusted", "Unencoded", [
        ("Packets", "Variable", [("ID", "U32")]),
    ]),
    ("OpenCircuit", "Fixed", 0xFFFFFFFC, "Trusted", "Unencoded", [
        ("CircuitInfo", "Single", [("IP", "IPADDR"), ("Port", "IPPORT")]),
    ]),
    ("CloseCircuit", "Fixed", 0xFFFFFFFD, "NotTrusted", "Unencoded", []),
]


def wire_number(frequency, number):
    if frequency == "High":
        return number
    if frequency == "Medium":
        return 0xFF00 | number
    return 0xFFFF0000 | number


def check(messages):
    names, numbers = set(), {}
    for name, frequency, number, _, _, _ in messages:
        if name in names:
            raise SystemExit("message %s is listed twice" % name)
        names.add(name)
        if frequency in ("High", "Medium") and not 0 < number < 255:
            raise SystemExit("%s number %d does not fit one byte below 255" % (name, number))
        wire = wire_number(frequency, number)
        if wire in numbers:
            raise SystemExit("%s and %s share number 0x%08X" % (name, numbers[wire], wire))
        numbers[wire] = name


def render(messages):
    out = ["// The messages of the UDP protocol: written by tools/message_table.py, do not edit.",
           "version 2.0", ""]
    for name, frequency, number, trust, encoding, blocks in messages:
        shown = "0x%08X" % number if frequency == "Fixed" else str(number)
        out.append("// %s" % name)
        out.append("{")
        out.append("\t%s %s %s %s %s" % (name, frequency, shown, trust, encoding))
        for block, kind, variables in blocks:
            kind_text = kind if isinstance(kind, str) else "%s %d" % kind
            out.append("\t{")
            out.append("\t\t%s %s" % (block, kind_text))
            for variable, vtype in variables:
                out.append("\t\t{\t%s\t%s\t}" % (variable, vtype))
            out.append("\t}")
        out.append("}")
        out.append("")
    return "\n".join(out)


def main():
    check(MESSAGES)
    text = render(MESSAGES)
    if "--stdout" in sys.argv[1:]:
        sys.stdout.write(text)
        return
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "data", "app_settings", "message_template.msg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()

"""The Flash NetConnection side of the rendezvous server: the commands a
client sends on its NetConnection flow and what the server answers.

  "connect" (AMF0 command)   -> "_result" with a NetConnection.Connect.Success
                                status object, or "_error" without a command
                                object;
  "setPeerInfo" (strings)    -> the announced "host:port" addresses are kept;
  "setMorePeerInfo" (object) -> the peer joins the group named "streamId";
  "getPeerList" (object)     -> joins that group too, and the server calls
                                "setPeerList" with {status, detail, peerlist:
                                [{peerid}]}: at most "expect" other members
                                of the group, the latest joiners first.

A peer is known by the id its session proved (the hash of its certificate),
never by the id it writes into a command. Only commands after a successful
connect count. Lists and texts taken from clients are bounded.
"""
import ipaddress

from amf import COMMAND_AMF0, COMMAND_AMF3, AmfError, Message, decode_message, encode_message

# The flow signature of a NetConnection flow.
SIGNATURE = b"\x54\x43\x04\x00"
MAX_ADDRESSES = 16
MAX_LIST = 32
MAX_GROUP_NAME = 256
SUCCESS = "NetConnection.Connect.Success"


def parse_address(text):
    """(host, port) of "host:port" or "[v6]:port", or None."""
    if not isinstance(text, str) or ":" not in text:
        return None
    host, _, port = text.rpartition(":")
    host = host[1:-1] if host.startswith("[") and host.endswith("]") else host
    try:
        address = ipaddress.ip_address(host)
        number = int(port)
    except ValueError:
        return None
    if not 0 < number < 65536:
        return None
    return str(address), number


def is_loopback(host):
    return ipaddress.ip_address(host).is_loopback


class Peer:
    def __init__(self, peer_id):
        self.peer_id = peer_id
        self.connected = False
        self.url = ""
        self.addresses = []
        self.group = None
        self.joined = 0


class NetConnectionServer:
    def __init__(self, say=lambda line: None):
        self.say = say
        self.peers = {}  # by session id
        self.joins = 0

    def forget(self, sid):
        self.peers.pop(sid, None)

    def announced(self, peer_id):
        """The loopback addresses the peer with this id announced."""
        for peer in self.peers.values():
            if peer.peer_id == peer_id:
                return [a for a in peer.addresses if is_loopback(a[0])]
        return []

    def handle(self, sid, peer_id, data):
        """The messages to send back on the flow for one whole message."""
        peer = self.peers.setdefault(sid, Peer(peer_id))
        try:
            message = decode_message(data)
        except AmfError as error:
            self.say("bad-command %d %s" % (sid, str(error).replace(" ", "_")))
            return []
        if message.kind == COMMAND_AMF0 and message.name == "connect":
            return self.connect(sid, peer, message)
        if not peer.connected or message.kind != COMMAND_AMF3:
            self.say("ignored %d %s" % (sid, message.name))
            return []
        handler = {"setPeerInfo": self.set_peer_info, "setMorePeerInfo": self.set_more_peer_info,
                   "getPeerList": self.get_peer_list}.get(message.name)
        if handler is None:
            self.say("ignored %d %s" % (sid, message.name))
            return []
        return handler(sid, peer, message.args)

    def connect(self, sid, peer, message):
        # The command object follows a null in the engine's connect, and
        # comes first in other clients'.
        command = next((a for a in message.args if isinstance(a, dict)), None)
        if not isinstance(command, dict):
            status = {"level": "error", "code": "NetConnection.Connect.Rejected",
                      "description": "A connect command needs a command object."}
            self.say("rejected %d" % sid)
            return [encode_message(Message(COMMAND_AMF0, "_error", message.transaction, [None, status]))]
        peer.connected = True
        url = command.get("tcUrl")
        peer.url = url if isinstance(url, str) else ""
        self.say("connect %d %s" % (sid, peer.url or "-"))
        status = {"level": "status", "code": SUCCESS, "description": "Connection succeeded.",
                  "objectEncoding": 3}
        return [encode_message(Message(COMMAND_AMF0, "_result", message.transaction, [None, status]))]

    def set_peer_info(self, sid, peer, args):
        addresses = [a for a in map(parse_address, args) if a is not None]
        peer.addresses = addresses[:MAX_ADDRESSES]
        self.say("peerinfo %d %s" % (sid, " ".join("%s:%d" % a for a in peer.addresses) or "-"))
        return []

    def join(self, sid, peer, info):
        group = info.get("streamId")
        if not isinstance(group, str) or not group or len(group) > MAX_GROUP_NAME:
            return False
        if peer.group != group:
            self.joins += 1
            peer.group, peer.joined = group, self.joins
            self.say("group %d %s" % (sid, group))
        return True

    def set_more_peer_info(self, sid, peer, args):
        info = next((a for a in args if isinstance(a, dict)), {})
        if not self.join(sid, peer, info):
            self.say("ignored %d setMorePeerInfo" % sid)
        return []

    def get_peer_list(self, sid, peer, args):
        info = next((a for a in args if isinstance(a, dict)), {})
        if not self.join(sid, peer, info):
            answer = {"status": 1, "detail": "getPeerList needs a streamId", "peerlist": []}
        else:
            expect = info.get("expect")
            count = min(expect, MAX_LIST) if isinstance(expect, int) and not isinstance(expect, bool) else MAX_LIST
            others = sorted((p for s, p in self.peers.items()
                             if s != sid and p.group == peer.group and p.peer_id != peer.peer_id),
                            key=lambda p: -p.joined)[:max(count, 0)]
            answer = {"status": 0, "detail": "", "peerlist": [{"peerid": p.peer_id.hex()} for p in others]}
        self.say("peerlist %d %d" % (sid, len(answer["peerlist"])))
        return [encode_message(Message(COMMAND_AMF3, "setPeerList", b"\x00" * 8, [None, answer]))]

"""What the download tests' answer servers share: a listener on a free
loopback port, a thread per connection, each closed after its answer, and
the head of each request."""
import socket
import threading
import time

LIFETIME_SECONDS = 600  # the test ends its server long before


def read_head(connection):
    """The request's head through its blank line; None when the client left first."""
    head = b""
    while b"\r\n\r\n" not in head:
        data = connection.recv(4096)
        if not data:
            return None
        head += data
    return head


def listen():
    """Listens on 127.0.0.1 and prints the port, the server's first line."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    return server


def serve(server, answer):
    """Calls answer(connection, head) for every request, a thread each."""
    def run(connection):
        with connection:
            head = read_head(connection)
            if head is not None:
                answer(connection, head)

    server.settimeout(LIFETIME_SECONDS)
    deadline = time.time() + LIFETIME_SECONDS
    while time.time() < deadline:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            break
        threading.Thread(target=run, args=(connection,), daemon=True).start()

"""A relay in front of an FTP server with explicit TLS that plays a server switching to TLS too
late: on each of the first SPOILED control connections it passes the server's "234" on, then
answers the client's TLS hello in clear text, as such a server does, and closes. Later
connections are relayed untouched. Data connections go to the server directly.

Arguments: UPSTREAM_PORT SPOILED LOG. Every line a client sent in clear is appended to LOG.
Prints its port, then serves until killed.
"""
import socket
import sys
import threading


def relay(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for s in (source, target):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(client, upstream_port, spoil, log_path):
    server = socket.create_connection(("127.0.0.1", upstream_port))
    client_file = client.makefile("rb")
    server_file = server.makefile("rb")
    # Replies and commands line by line until the server agrees to TLS.
    while True:
        reply = server_file.readline()
        if not reply:
            client.close()
            return
        client.sendall(reply)
        if reply.startswith(b"234"):
            break
        if reply[3:4] != b" ":
            continue  # a line of a reply that goes on
        command = client_file.readline()
        if not command:
            return
        with open(log_path, "ab") as log:
            log.write(command)
        server.sendall(command)
    if spoil:
        client.recv(65536)  # the TLS hello, taken for a command
        client.sendall(b"502 Command not allowed.\r\n")
        for s in (client, server):
            s.shutdown(socket.SHUT_RDWR)  # the reader files keep the sockets open otherwise
            s.close()
        return
    threading.Thread(target=relay, args=(server, client), daemon=True).start()
    relay(client, server)


def main():
    upstream_port, spoiled, log_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    count = 0
    while True:
        client, _ = listener.accept()
        count += 1
        threading.Thread(target=serve, args=(client, upstream_port, count <= spoiled, log_path),
                         daemon=True).start()


if __name__ == "__main__":
    main()

# The FTP server of the network tests (FtpServer): pyftpdlib on 127.0.0.1 at a port the kernel picks,
# serving one folder to the anonymous user, to "zimbrel" and to "activeonly" (password "s3cret" for
# both), all with every right; "activeonly" is refused passive mode, so its data connections are
# active ones. It writes its port into a file once it listens.
#   /usr/bin/python3 ftp_server.py <root folder> <port file>
import logging
import os
import sys
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, port_file = sys.argv[1], sys.argv[2]
warnings.simplefilter("ignore")  # rights for the anonymous user are wanted here
logging.basicConfig(level=logging.DEBUG, format="%(message)s")  # every command and reply

authorizer = DummyAuthorizer()
authorizer.add_anonymous(root, perm="elradfmw")
authorizer.add_user("zimbrel", "s3cret", root, perm="elradfmw")
authorizer.add_user("activeonly", "s3cret", root, perm="elradfmw")


class Handler(FTPHandler):
    def ftp_PASV(self, line):
        if self.username == "activeonly":
            self.respond("202 Passive mode is not offered.")
            return
        FTPHandler.ftp_PASV(self, line)


Handler.authorizer = authorizer
Handler.permit_foreign_addresses = False
Handler.permit_privileged_ports = False
Handler.auth_failed_timeout = 0.05  # a refused log-in answers at once

server = FTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()

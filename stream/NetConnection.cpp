#include "stream/NetConnection.h"

#include <algorithm>

#include "stream/StreamErrors.h"

int NetConnection::ReadBody(char* buffer, int size, int64_t limit, NetBudget* budget) {
  for (;;) {
    // The bytes that came with the header block are taken without a visit to the socket: a budget
    // that may not wait lets every one of them through, so none is left behind where no wait for
    // the socket would see it.
    int rc = budget->Pass();
    if (rc == NetBudget::kSpent) return 0;
    if (rc != 0) return rc;
    int want = body.WireWant(size, limit);
    int n;
    if (received.Available() > 0) {
      n = std::min(want, received.Available());
      std::copy(received.Data(), received.Data() + n, buffer);
      received.Consume(n);
    } else {
      n = SocketReceive(socket, buffer, want, budget->ForSocket(), budget->Abort());
      if (n <= 0) return n;
    }
    n = body.Take(buffer, n);
    if (n < 0) return StreamError(kStreamHttpError);
    if (n > 0 || body.Ended()) return n;
  }
}

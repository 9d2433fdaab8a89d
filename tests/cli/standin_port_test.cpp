// A stand-in refuses a port another process listens on, so a test or a demo
// never talks to a server it did not start.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "appliance-sim/appliance.hpp"

namespace {

TEST(StandinPort, RefusesAPortInUse) {
  sim::Appliance first;
  int port = first.Start(0);
  ASSERT_GT(port, 0);
  sim::Appliance second;
  EXPECT_EQ(second.Start(port), -1);

  // A listener of another program that asked to share its port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  sim::Appliance third;
  EXPECT_EQ(third.Start(ntohs(a.sin_port)), -1);
  close(fd);

  // Once the first one has stopped, its port can be taken again at once.
  first.Stop();
  sim::Appliance again;
  EXPECT_EQ(again.Start(port), port);
}

}  // namespace

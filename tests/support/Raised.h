// Runs an action that must raise Error and hands the error back, so a test can check its exact
// message and fields:
//
//     auto error = Raised<EIdSocketError>([&] { client.ReadLine(); });
//     ASSERT_TRUE(error);
//     EXPECT_EQ(error->Message(), "Socket Error # 10054\r\nConnection reset by peer.");
//
// No exception, or one of another class, is a test failure and gives nothing.
#pragma once

#include <exception>
#include <gtest/gtest.h>
#include <optional>
#include <typeinfo>

template <class Error, class Action> std::optional<Error> Raised(Action &&action)
{
    try {
        action();
    } catch (const Error &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "expected " << typeid(Error).name() << ", got " << typeid(other).name() << ": "
                      << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "expected " << typeid(Error).name() << ", nothing was raised";
    return std::nullopt;
}

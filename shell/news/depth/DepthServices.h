#pragma once

#include <functional>
#include <string>

class IDepthPublisher;

// The services the depth widgets call: the news service's depth publisher and
// the signed-in user's id, unless a test put others in.
namespace depth {

IDepthPublisher* Publisher();
unsigned int Uid();
// The settings table of the user's read marks: "<uid>ReadCatch".
std::wstring ReadMarkTable();
// Null functions restore the services' own factories.
void SetServicesForTest(std::function<IDepthPublisher*()> publisher, std::function<unsigned int()> uid);

}  // namespace depth

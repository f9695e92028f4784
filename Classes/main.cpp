#include "HostApplication.h"
#include "Support/GameAppDelegate.h"
#include "Support/ScriptRunner.h"

int main(int argc, char** argv)
{
    registerGameAppDelegateClass();
    ScriptRunner::installInHost();
    return host::applicationMain(argc, argv);
}

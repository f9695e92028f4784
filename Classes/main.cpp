/*
 * Registers the app delegate class and script steps and installs the script runner before the host
 * takes over.
 */
#include "HostApplication.h"
#include "Support/GameAppDelegate.h"
#include "RideAutopilot.h"
#include "Support/RandomInput.h"
#include "Support/ScriptRunner.h"

int main(int argc, char** argv)
{
    registerGameAppDelegateClass();
    registerAutopilotScriptSteps();
    registerRandomInputScriptSteps();
    ScriptRunner::installInHost();
    return host::applicationMain(argc, argv);
}

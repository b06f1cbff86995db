// Fakes shared by the unit tests. Each fake has a header of its own beside this file.
#pragma once

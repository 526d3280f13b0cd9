#pragma once

// hallmark's product information as the program reports it: the product version record, the
// environment values that the product's components ask for, and what its product information
// provider answers. Each step that fails adds its line, with the answer the step gave.
#include "qor/interfaces/service_locator.h"
#include "qorhost/module_loader.h"
#include "run_failures.h"

void ReportProduct(const qorhost::Module& hallmark, qor::IServiceLocator* locator, RunFailures& failures);
